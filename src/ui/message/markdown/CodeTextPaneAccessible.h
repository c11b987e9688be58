#pragma once

#include "ui/design/TextWidgetAccessible.h"

class CodeTextPane;

// What assistive technologies see of a code pane: read-only multi-line text named after its language,
// with the caret and the selection, which they may also set; characters are found on screen and by point.
class CodeTextPaneAccessible : public TextWidgetAccessible {
public:
    explicit CodeTextPaneAccessible(CodeTextPane *pane);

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
    void scrollToSubstring(int startIndex, int endIndex) override;

private:
    CodeTextPane *pane() const;
};
