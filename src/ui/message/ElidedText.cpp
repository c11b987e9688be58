/*
 * A one-line label: setText stores the text, sets the accessible name and, when asked, the tool
 * tip, then asks for new layout; painting draws displayedText, the text with line breaks flattened
 * and cut to the current width. sizeHint asks for the whole line; minimumSizeHint lets it shrink
 * to about one letter and an ellipsis.
 */
#include "ui/message/ElidedText.h"

#include "ui/design/PlainText.h"

#include <QFontMetrics>
#include <QPainter>

ElidedText::ElidedText(const QFont &font, const DesignColor &color, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedText::setText(const QString &text)
{
    // The same text returns early, with no relayout or repaint.
    if (text == m_text)
        return;
    m_text = text;
    if (m_toolTipShowsText)
        PlainText::setToolTip(this, text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ElidedText::setColor(const DesignColor &color)
{
    m_color = color;
    update();
}

void ElidedText::setToolTipShowsText(bool shows)
{
    m_toolTipShowsText = shows;
    // Turning it off clears the tool tip; turning it on shows the current text at once.
    PlainText::setToolTip(this, shows ? m_text : QString());
}

QString ElidedText::displayedText() const
{
    // Line breaks would make a second line: they show as spaces.
    QString line = m_text;
    line.replace(u'\n', u' ').replace(u'\r', u' ');
    return fontMetrics().elidedText(line, Qt::ElideRight, width());
}

QSize ElidedText::sizeHint() const
{
    QString line = m_text;
    line.replace(u'\n', u' ').replace(u'\r', u' ');
    // The whole line's advance plus one pixel.
    return {fontMetrics().horizontalAdvance(line) + 1, fontMetrics().height()};
}

QSize ElidedText::minimumSizeHint() const
{
    // The smaller of the full width and "W…", so a short text such as "a" needs no more than its
    // own width.
    return {std::min(sizeHint().width(), fontMetrics().horizontalAdvance(QStringLiteral("W…"))), fontMetrics().height()};
}

void ElidedText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(m_color.resolve(palette()));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, displayedText());
}
