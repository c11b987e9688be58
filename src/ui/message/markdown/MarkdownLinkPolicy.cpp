/*
 * Answers both link questions through LinkOpener, so message links follow the application's rule.
 */
#include "ui/message/markdown/MarkdownLinkPolicy.h"

#include "platform/LinkOpener.h"

bool MarkdownLinkPolicy::isAllowed(const QString &url)
{
    return LinkOpener::isAllowed(url);
}

bool MarkdownLinkPolicy::open(const QString &url)
{
    return LinkOpener::open(url);
}
