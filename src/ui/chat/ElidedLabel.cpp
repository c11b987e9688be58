/*
 * Draws one line of text, cut at the right with an ellipsis to the current width. Every change of
 * text, size or font refreshes the tool tip, which holds the full text only while it is cut. The
 * accessible name always holds the full text.
 */
#include "ui/chat/ElidedLabel.h"

#include "ui/design/PlainText.h"

#include <QEvent>
#include <QPainter>

ElidedLabel::ElidedLabel(const DesignColor &color, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    updateToolTip();
    update();
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(m_text, Qt::ElideRight, width());
}

QSize ElidedLabel::sizeHint() const
{
    // The layout asks for the measured advance plus one pixel, so the text shows whole at the
    // preferred width.
    return QSize(fontMetrics().horizontalAdvance(m_text) + 1, fontMetrics().height());
}

QSize ElidedLabel::minimumSizeHint() const
{
    // The narrowest width still shows a short stem and the ellipsis, so the label never shrinks to
    // nothing.
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("Mm…")), fontMetrics().height());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_color.resolve());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateToolTip();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    // A new font changes both the size hints and where the text is cut.
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        updateToolTip();
    }
    QWidget::changeEvent(event);
}

void ElidedLabel::updateToolTip()
{
    PlainText::setToolTip(this, isElided() ? m_text : QString());
}
