#pragma once

#include "ui/message/markdown/MarkdownDocument.h"

#include <QString>

#include <functional>

// cmark-gfm with tables, strikethrough, task lists and autolinks, walked without recursion.
// Raw HTML becomes literal text. Meant for worker threads; callable from any thread.
//
// Only one cmark parse runs at a time in the whole process: Debian's cmark-gfm keeps the extensions'
// special characters in one process-wide table and clears it at the end of every parse, so parses
// side by side lose strikethrough and autolinks (and race in C). A parse waits for the one before it.
class MarkdownParser {
public:
    // Runs on the parsing thread once the parse has its turn, right before cmark starts.
    using Started = std::function<void()>;

    MarkdownParser() = delete;
    static MarkdownDocument parse(const QString &text, const Started &started = {});
    // The document of text, a longer text that begins with the text previous was parsed from (up to
    // previous.resume.offset at least): only the rest from the last top-level block on is parsed, the blocks
    // before it are taken over. The same document as parse(text) gives.
    static MarkdownDocument parseFrom(const MarkdownDocument &previous, const QString &text, const Started &started = {});
};
