#pragma once

#include "ui/message/markdown/MarkdownDocument.h"

#include <QString>

// cmark-gfm with tables, strikethrough, task lists and autolinks, walked without recursion.
// Raw HTML becomes literal text. Thread-safe; meant for worker threads.
class MarkdownParser {
public:
    MarkdownParser() = delete;
    static MarkdownDocument parse(const QString &text);
};
