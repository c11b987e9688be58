/*
 * Keeps the whole text in the label and elides it only when painting. text() stays whole, while
 * shownText() is what fits contentsRect at the current width, and the tool tip carries the whole
 * text.
 */
#include "ui/settings/ElidedLabel.h"

#include "ui/design/PlainText.h"

#include <QPainter>

ElidedLabel::ElidedLabel(const QString &text, const QFont &font, const DesignColor &color, Qt::TextElideMode mode,
                         QWidget *parent)
    : StyledLabel(text, font, color, parent)
    , m_mode(mode)
{
    // The vertical policy is fixed, so the label neither grows nor shrinks in height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    PlainText::setToolTip(this, text);
}

void ElidedLabel::setFullText(const QString &text)
{
    setText(text);
    PlainText::setToolTip(this, text);
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), m_mode, contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const
{
    // The width of three ellipses lets the label shrink far below its text but never to nothing.
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, StyledLabel::minimumSizeHint().height());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}
