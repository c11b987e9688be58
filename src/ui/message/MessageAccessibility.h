#pragma once

// Gives the message rows and the views that paint message text their accessible interfaces: a row is a
// list item named by its author line, described by its badges, whose text is the message as the user
// sees it; the rendered Markdown runs are static texts with their text; plain and raw text is read-only
// text with a caret and a selection (PlainTextViewAccessible).
class MessageAccessibility {
public:
    // Safe to call more than once.
    static void install();
};
