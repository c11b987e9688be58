#pragma once

#include <QString>

// Which links from a message may open: the application's one link rule (LinkOpener: http, https and
// mailto only), judged on the address as the Markdown parser decoded it. Everything else, relative links
// included, does nothing.
class MarkdownLinkPolicy {
public:
    MarkdownLinkPolicy() = delete;

    static bool isAllowed(const QString &url);
    // Hands an allowed link to the desktop's handler; returns whether it did.
    static bool open(const QString &url);
};
