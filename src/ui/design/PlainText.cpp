#include "ui/design/PlainText.h"

#include <QLabel>

namespace PlainText {

QString toolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    // Escaped inside a paragraph, so that the tool tip's rich-text guess always shows the characters.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(text.toHtmlEscaped());
}

void setToolTip(QWidget *widget, const QString &text)
{
    widget->setToolTip(toolTip(text));
    // Assistive technologies read a widget's tool tip as its description: they get the text itself, not
    // the markup that keeps the tool tip literal. A description the widget was given otherwise stays.
    static const char *const shownText = "kivoPlainToolTip";
    const QString before = widget->property(shownText).toString();
    if (before == text)
        return;
    widget->setProperty(shownText, text);
    if (widget->accessibleDescription() == before)
        widget->setAccessibleDescription(text);
}

void setLabelText(QLabel *label, const QString &text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

}
