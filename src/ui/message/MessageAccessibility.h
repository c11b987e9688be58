#pragma once

class QWidget;

// Gives the message rows and the views that paint message text their accessible interfaces: a row is a
// list item named by its author line, described by its badges, whose text is the message as the user
// sees it; the rendered Markdown runs are static texts with their text; plain and raw text is read-only
// text with a caret and a selection (PlainTextViewAccessible).
class MessageAccessibility {
public:
    // Safe to call more than once.
    static void install();

    // Makes list the parent, for assistive technologies, of the rows placed anywhere under it: the list's
    // own interface lists them as its children (the widgets that group the rows for layout are left out).
    static void setRowList(QWidget *list);
    // The list that holds row, or null.
    static QWidget *rowList(const QWidget *row);
};
