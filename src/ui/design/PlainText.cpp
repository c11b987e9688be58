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
}

void setLabelText(QLabel *label, const QString &text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

}
