#pragma once

#include "ui/design/TextWidgetAccessible.h"

class PlainTextView;

// What assistive technologies see of plain-shown message text, as of a read-only text browser: read-only
// multi-line text with a short name, its text in the text interface, the caret and the selection (which
// they may set too), and where each character lies on screen.
class PlainTextViewAccessible : public TextWidgetAccessible {
public:
    explicit PlainTextViewAccessible(PlainTextView *view);

    QAccessible::State state() const override;

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;

private:
    PlainTextView *view() const;
};
