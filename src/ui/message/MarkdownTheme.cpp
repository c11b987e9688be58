/*
 * Builds the colours and heading metrics that Markdown rendering uses for a message role in the
 * light or dark appearance, and keeps one built theme per role and appearance for the rest of the
 * run. Every colour comes from a MessageColors base colour faded to an opacity that pick chooses
 * per appearance. User messages take the info accent for links, quote bars and task markers, where
 * other roles use cyan or tertiary.
 */
#include "ui/message/MarkdownTheme.h"

#include "ui/message/MessageColors.h"

#include <map>

namespace {

// Gives the text used in the cache key, and an empty name for a role outside the switch.
QString roleName(MessageRole role)
{
    switch (role) {
    case MessageRole::User: return QStringLiteral("user");
    case MessageRole::Assistant: return QStringLiteral("assistant");
    case MessageRole::System: return QStringLiteral("system");
    }
    return {};
}

} // namespace

const MarkdownTheme &MarkdownTheme::cached(MessageRole role, bool dark)
{
    static std::map<QString, MarkdownTheme> themeCache; // nodes never move: references stay valid
    // For example, User in dark gives the key "user-dark". Each role and appearance pair is built
    // by make only on its first request and reused afterwards.
    const QString key = roleName(role) + u'-' + (dark ? QStringLiteral("dark") : QStringLiteral("light"));
    auto found = themeCache.find(key);
    if (found == themeCache.end())
        found = themeCache.emplace(key, make(role, dark)).first;
    return found->second;
}

MarkdownTheme MarkdownTheme::make(MessageRole role, bool dark)
{
    using C = MessageColors;
    const bool user = role == MessageRole::User;
    const QColor primary = C::primary(dark);
    // Chooses the dark or light value: pick(0.1, 1.0 / 30) gives opacity 0.1 in dark and about
    // 0.033 in light.
    auto pick = [dark](qreal darkValue, qreal lightValue) { return dark ? darkValue : lightValue; };

    MarkdownTheme t;
    t.dark = dark;
    t.text = primary;
    t.secondaryText = C::secondary(dark);
    t.inlineCodeForeground = C::faded(primary, 0.7);
    t.inlineCodeBackground = C::faded(primary, pick(0.1, 1.0 / 30));
    t.link = C::faded(user ? C::info(dark) : C::cyan(dark), pick(0.9, 1.0));
    // Only dark user messages set strongForeground here, and every other case leaves the member as
    // a default-constructed MarkdownTheme has it.
    if (user && dark)
        t.strongForeground = primary;
    t.quoteBar = C::faded(user ? C::info(dark) : C::tertiary(dark), pick(0.6, 0.4));
    t.quoteBackground = C::faded(primary, pick(1.0 / 30, 0.02));
    t.tableBorder = C::faded(primary, pick(0.3, 0.2));
    t.tableHeaderBackground = C::faded(primary, pick(0.1, 0.07));
    t.tableOddRowBackground = C::faded(primary, pick(0.07, 1.0 / 30));
    t.thematicBreak = C::faded(primary, pick(0.3, 0.2));
    t.taskMarker = C::faded(user ? C::info(dark) : C::tertiary(dark), pick(0.9, 1.0));
    t.codeBlockBackground = C::faded(primary, pick(0.1, 1.0 / 30));
    t.codeBlockOutline = C::faded(primary, 0.1);
    // Six entries, index 0 for the first heading level; the leading value falls from 1.3 to 0.85,
    // only the first entry is Bold, and only the last passes a fifth value.
    t.headings[0] = {1.3, QFont::Bold, 1.0, 0.5};
    t.headings[1] = {1.2, QFont::DemiBold, 0.8, 0.4};
    t.headings[2] = {1.1, QFont::DemiBold, 0.6, 0.3};
    t.headings[3] = {1.0, QFont::DemiBold, 0.6, 0.3};
    t.headings[4] = {0.9, QFont::DemiBold, 0.6, 0.3};
    t.headings[5] = {0.85, QFont::DemiBold, 0.6, 0.3, true};
    return t;
}
