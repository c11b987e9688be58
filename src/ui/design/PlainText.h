#pragma once

#include <QString>

class QLabel;
class QWidget;

// Text from outside (model, provider and persona names, captured text) is always shown as plain text:
// Qt would otherwise guess rich text from it.
namespace PlainText {

// A tool tip that shows text literally, line breaks and spaces kept. Empty text gives no tool tip.
QString toolTip(const QString &text);

// Sets text on widget as a tool tip shown literally, and as its accessible description (unless it has one
// of its own).
void setToolTip(QWidget *widget, const QString &text);

// Sets text on label, never interpreted as rich text.
void setLabelText(QLabel *label, const QString &text);

}
