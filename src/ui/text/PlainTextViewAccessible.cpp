/*
 * Connects a PlainTextView to the accessibility text interface through TextWidgetAccessible, whose
 * text comes from a lambda that reads the view's current text. The state is marked read-only,
 * multi-line and selectable even though the role is EditableText. Every selection and caret call
 * reads or writes the view's anchor and caret, and every write goes through the view's
 * setSelection. Each method checks view() first and gives an empty answer when it is null.
 */
#include "ui/text/PlainTextViewAccessible.h"

#include "ui/text/PlainTextView.h"

#include <algorithm>

PlainTextViewAccessible::PlainTextViewAccessible(PlainTextView *view)
    : TextWidgetAccessible(view, QAccessible::EditableText, [view] { return view->text(); })
{
}

PlainTextView *PlainTextViewAccessible::view() const
{
    return static_cast<PlainTextView *>(widget());
}

QAccessible::State PlainTextViewAccessible::state() const
{
    QAccessible::State state = TextWidgetAccessible::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

void PlainTextViewAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
    // The view holds one selection, so any index but 0 leaves 0..0. The ends are ordered because
    // the caret may lie before the anchor: anchor 9 with caret 4 reports 4..9.
    if (selectionIndex != 0 || !view() || selectionCount() == 0)
        return;
    *startOffset = int(std::min(view()->anchor(), view()->caret()));
    *endOffset = int(std::max(view()->anchor(), view()->caret()));
}

int PlainTextViewAccessible::selectionCount() const
{
    // An anchor of -1 means nothing has been clicked yet. An anchor equal to the caret is a bare
    // caret, which counts as no selection.
    return view() && view()->anchor() >= 0 && view()->anchor() != view()->caret() ? 1 : 0;
}

void PlainTextViewAccessible::addSelection(int startOffset, int endOffset)
{
    // One selection at a time: a new one replaces it.
    setSelection(0, startOffset, endOffset);
}

void PlainTextViewAccessible::removeSelection(int selectionIndex)
{
    // Collapses the selection onto the caret, so the caret stays where it was.
    if (selectionIndex == 0 && view())
        setCursorPosition(cursorPosition());
}

void PlainTextViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0 && view())
        view()->setSelection(startOffset, endOffset);
}

int PlainTextViewAccessible::cursorPosition() const
{
    // The caret is -1 before the first click and is reported as 0.
    return view() ? int(std::max<qsizetype>(view()->caret(), 0)) : 0;
}

void PlainTextViewAccessible::setCursorPosition(int position)
{
    if (view())
        view()->setSelection(position, position);
}

QRect PlainTextViewAccessible::characterRect(int offset) const
{
    if (!view())
        return {};
    const QRect rect = view()->characterRect(offset);
    // An empty box means the character is not laid out yet, and it stays empty. Otherwise only the
    // top-left corner is mapped to the screen, and the size is kept.
    return rect.isEmpty() ? QRect() : QRect(view()->mapToGlobal(rect.topLeft()), rect.size());
}

int PlainTextViewAccessible::offsetAtPoint(const QPoint &point) const
{
    if (!view())
        return -1;
    const QPoint local = view()->mapFromGlobal(point);
    // A point outside the widget gives -1 instead of the nearest position that positionAt would
    // return.
    return view()->rect().contains(local) ? int(view()->positionAt(local)) : -1;
}
