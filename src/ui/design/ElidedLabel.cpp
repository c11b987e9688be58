/*
 * Draws one line of m_text, with its line breaks turned to spaces, cut on the right with an
 * ellipsis at the widget's width, in a DesignColor resolved against the palette. Each change that
 * can alter the cut (text, width, font, tool-tip rule) ends in updateToolTip, which compares the
 * drawn text with the whole line. The size hint asks for the full line, while the minimum accepts
 * a few characters.
 */
#include "ui/design/ElidedLabel.h"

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

void ElidedLabel::setToolTipRule(ToolTip rule)
{
    m_toolTip = rule;
    updateToolTip();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    // Only the horizontal bits are kept; paintEvent always adds vertical centring itself.
    m_alignment = alignment & Qt::AlignHorizontal_Mask;
    update();
}

QString ElidedLabel::line() const
{
    QString line = m_text;
    line.replace(u'\n', u' ').replace(u'\r', u' ');
    return line;
}

QString ElidedLabel::displayedText() const
{
    return fontMetrics().elidedText(line(), Qt::ElideRight, width());
}

QSize ElidedLabel::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(line()) + 1, fontMetrics().height());
}

QSize ElidedLabel::minimumSizeHint() const
{
    // The smaller of the full line and "Mm…": a text such as "A", narrower than that, never asks
    // for more than its own width.
    const int shortest = fontMetrics().horizontalAdvance(QStringLiteral("Mm…"));
    return QSize(std::min(sizeHint().width(), shortest), fontMetrics().height());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_color.resolve(palette()));
    painter.drawText(rect(), m_alignment | Qt::AlignVCenter | Qt::TextSingleLine, displayedText());
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateToolTip();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        updateToolTip();
    }
    QWidget::changeEvent(event);
}

void ElidedLabel::updateToolTip()
{
    const bool shows = m_toolTip == ToolTip::Always || isElided();
    PlainText::setToolTip(this, shows ? m_text : QString());
}
