/*
 * Builds the look of rendered Markdown for each message role and light or dark appearance, and
 * keeps one copy of each pair for the program's life. cached() keys a static map by role name and
 * appearance and calls make() only the first time a pair is asked for; later calls return the same
 * object by reference. make() resolves each colour from the design tokens, with opacities chosen
 * by appearance; user messages take the info colour for links, quote bars and task markers.
 */
#include "ui/message/markdown/MarkdownTheme.h"

#include "ui/design/DesignSystem.h"

#include <map>

namespace {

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
    // Keys look like "assistant-dark" or "user-light".
    const QString key = roleName(role) + u'-' + (dark ? QStringLiteral("dark") : QStringLiteral("light"));
    auto found = themeCache.find(key);
    if (found == themeCache.end())
        found = themeCache.emplace(key, make(role, dark)).first;
    return found->second;
}

MarkdownTheme MarkdownTheme::make(MessageRole role, bool dark)
{
    namespace Colors = DesignSystem::Colors;
    const bool user = role == MessageRole::User;
    // The first value is for dark, the second for light: pick(0.1, 1.0 / 30) gives 0.1 when dark.
    auto pick = [dark](qreal darkValue, qreal lightValue) { return dark ? darkValue : lightValue; };
    // The system's cyan, which the design tokens do not name.
    const DesignColor cyan(dark ? QColor(100, 210, 255) : QColor(50, 173, 230));

    MarkdownTheme t;
    t.dark = dark;
    t.text = Colors::primary.resolve();
    t.secondaryText = Colors::secondary.resolve();
    t.inlineCodeForeground = Colors::primary.opacity(0.7).resolve();
    t.inlineCodeBackground = Colors::primary.opacity(pick(0.1, 1.0 / 30)).resolve();
    t.link = (user ? Colors::info : cyan).opacity(pick(0.9, 1.0)).resolve();
    // Otherwise strongForeground stays empty.
    if (user && dark)
        t.strongForeground = Colors::primary.resolve();
    t.quoteBar = (user ? Colors::info : Colors::tertiary).opacity(pick(0.6, 0.4)).resolve();
    t.quoteBackground = Colors::primary.opacity(pick(1.0 / 30, 0.02)).resolve();
    t.tableBorder = Colors::primary.opacity(pick(0.3, 0.2)).resolve();
    t.tableHeaderBackground = Colors::primary.opacity(pick(0.1, 0.07)).resolve();
    t.tableOddRowBackground = Colors::primary.opacity(pick(0.07, 1.0 / 30)).resolve();
    t.thematicBreak = Colors::primary.opacity(pick(0.3, 0.2)).resolve();
    t.taskMarker = (user ? Colors::info : Colors::tertiary).opacity(pick(0.9, 1.0)).resolve();
    // Each entry is size in em, weight, top and bottom margins in em, and whether the secondary
    // colour is used; only level six sets that.
    t.headings[0] = {1.3, QFont::Bold, 1.0, 0.5};
    t.headings[1] = {1.2, QFont::DemiBold, 0.8, 0.4};
    t.headings[2] = {1.1, QFont::DemiBold, 0.6, 0.3};
    t.headings[3] = {1.0, QFont::DemiBold, 0.6, 0.3};
    t.headings[4] = {0.9, QFont::DemiBold, 0.6, 0.3};
    t.headings[5] = {0.85, QFont::DemiBold, 0.6, 0.3, true};
    return t;
}
