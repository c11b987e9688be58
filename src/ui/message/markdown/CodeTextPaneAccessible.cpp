/*
 * Exposes a CodeTextPane to assistive technologies, reading its text and label through the lambdas
 * given to TextWidgetAccessible. Each selection and caret call maps onto the pane's single
 * anchor/position pair: the caret is the position half, and setting the caret collapses the
 * selection onto it. Geometry calls convert between the pane's local coordinates and global screen
 * coordinates. Apart from the constructor and state(), each method first checks pane() for null
 * and then answers with zeros, -1 or an empty rect.
 */
#include "ui/message/markdown/CodeTextPaneAccessible.h"

#include "ui/message/markdown/CodeTextPane.h"

#include <algorithm>

CodeTextPaneAccessible::CodeTextPaneAccessible(CodeTextPane *pane)
    : TextWidgetAccessible(pane, QAccessible::EditableText, [pane] { return pane->text(); },
                           [pane] { return pane->accessibleLabel(); })
{
}

CodeTextPane *CodeTextPaneAccessible::pane() const
{
    // The widget handed to the base is the pane given to the constructor, which is what makes this
    // downcast valid.
    return static_cast<CodeTextPane *>(widget());
}

QAccessible::State CodeTextPaneAccessible::state() const
{
    QAccessible::State state = TextWidgetAccessible::state();
    // The role is EditableText; readOnly marks it as not editable, while the text stays
    // selectable.
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

void CodeTextPaneAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
    if (selectionIndex != 0 || !pane())
        return;
    // Anchor may lie after position, so the offsets are sorted: anchor 9 with position 4 gives
    // 4..9.
    const auto [anchor, position] = pane()->selection();
    *startOffset = std::min(anchor, position);
    *endOffset = std::max(anchor, position);
}

int CodeTextPaneAccessible::selectionCount() const
{
    if (!pane())
        return 0;
    const auto [anchor, position] = pane()->selection();
    // A bare caret, where anchor equals position, counts as no selection.
    return anchor != position ? 1 : 0;
}

void CodeTextPaneAccessible::addSelection(int startOffset, int endOffset)
{
    // One selection at a time: a new one replaces it.
    setSelection(0, startOffset, endOffset);
}

void CodeTextPaneAccessible::removeSelection(int selectionIndex)
{
    // cursorPosition() is the position half, so setting both ends to it empties the selection and
    // leaves the caret where it was.
    if (selectionIndex == 0 && pane())
        setCursorPosition(cursorPosition());
}

void CodeTextPaneAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0 && pane())
        pane()->setSelection(startOffset, endOffset);
}

int CodeTextPaneAccessible::cursorPosition() const
{
    // The caret is the end the selection was extended to, not the smaller offset.
    return pane() ? pane()->selection().second : 0;
}

void CodeTextPaneAccessible::setCursorPosition(int position)
{
    if (pane())
        pane()->setSelection(position, position);
}

QRect CodeTextPaneAccessible::characterRect(int offset) const
{
    if (!pane())
        return {};
    const QRect rect = pane()->characterRect(offset);
    // A null rect stays empty; otherwise only the top-left corner is mapped to the screen, since
    // the size is the same in both coordinate systems.
    return rect.isNull() ? QRect() : QRect(pane()->mapToGlobal(rect.topLeft()), rect.size());
}

int CodeTextPaneAccessible::offsetAtPoint(const QPoint &point) const
{
    if (!pane())
        return -1;
    const QPoint local = pane()->mapFromGlobal(point);
    // A point outside the pane gives -1 without asking the pane.
    return pane()->rect().contains(local) ? pane()->offsetAt(local) : -1;
}

void CodeTextPaneAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    if (pane())
        pane()->reveal(startIndex, endIndex);
}
