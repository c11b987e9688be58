/*
 * Ties a label's text colour to a design colour. The colour is resolved against the application
 * palette and written into the label's own WindowText role, and this happens again whenever the
 * application palette changes.
 */
#include "ui/settings/StyledLabel.h"

#include <QEvent>
#include <QGuiApplication>

StyledLabel::StyledLabel(const QString &text, const QFont &font, const DesignColor &color, QWidget *parent)
    : QLabel(parent)
    , m_color(color)
{
    // In plain-text format, markup in the text is shown exactly as typed.
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    applyColor();
}

void StyledLabel::setColor(const DesignColor &color)
{
    // When the colour is unchanged, the palette is not rewritten.
    if (m_color == color)
        return;
    m_color = color;
    applyColor();
}

void StyledLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange)
        applyColor();
}

void StyledLabel::applyColor()
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, m_color.resolve(QGuiApplication::palette()));
    setPalette(p);
}
