/*
 * Shows a piece of code in a CodeTextPane child, first as plain text and then with colours from a
 * highlighter found through HighlighterManager. setCode and theme notifications both go through
 * restart, which either shows a cached result at once or shows plain text and arms the single-shot
 * debounce timer. The timer fires highlightNow, which hands the code to the highlighter with a
 * callback. m_shownKey records which coloured result is on screen: showHighlighted sets it and
 * showPlain clears it.
 */
#include "ui/message/markdown/StandardHighlightedCode.h"

#include "ui/design/DesignSystem.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "ui/message/markdown/CodeTextPane.h"

#include <QEvent>

StandardHighlightedCode::StandardHighlightedCode(QWidget *parent)
    : QWidget(parent), m_view(new CodeTextPane(this)), m_currentTheme(HighlighterManager::storedThemeName())
{
    // Fixed vertically: the height follows sizeHint, which is the pane's, and each updateGeometry
    // call makes the layout ask for it again.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &StandardHighlightedCode::highlightNow);
    m_view->installEventFilter(this);
    // Comparing with m_currentTheme keeps a notification that changes nothing from restarting the
    // highlighting.
    NotificationCenter::defaultCenter().addObserver(this, NotificationName::highlightThemeChanged, [this](const Notification &) {
        const QString theme = HighlighterManager::storedThemeName();
        if (theme == m_currentTheme)
            return;
        m_currentTheme = theme;
        restart();
    });
}

void StandardHighlightedCode::setCode(const QString &code, const QString &language, bool dark)
{
    // m_started lets the first call through even when it matches the defaults, for example
    // setCode("", "", false), so the pane gets its language and text at least once.
    if (m_started && code == m_code && language == m_language && dark == m_dark)
        return;
    m_started = true;
    m_code = code;
    m_language = language;
    m_dark = dark;
    m_view->setLanguage(language);
    restart();
}

HighlighterManager::CacheKey StandardHighlightedCode::currentKey() const
{
    return HighlighterManager::keyFor(m_code, m_language, HighlighterManager::fullThemeName(m_currentTheme, m_dark));
}

void StandardHighlightedCode::restart()
{
    const auto key = currentKey();
    // A cached hit also stops the timer and clears the wait, so no later highlightNow redoes the
    // work.
    if (const auto cached = HighlighterManager::shared().cachedResult(key, m_code)) {
        m_debounce.stop();
        m_waiting = false;
        showHighlighted(*cached, key);
        return;
    }
    // Highlighted text made for other code would show stale text: plain until the new result.
    if (!m_shownKey || m_view->text() != m_code)
        showPlain();
    // Before the first paint the job only waits in m_waiting, and eventFilter starts the timer on
    // that paint. After it, each call restarts the timer, so a run of quick setCode calls ends in
    // a single highlighting.
    m_waiting = !m_shown;
    if (m_shown)
        m_debounce.start();
}

bool StandardHighlightedCode::event(QEvent *event)
{
    // The code changed its size: the block around it follows.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

void StandardHighlightedCode::resizeEvent(QResizeEvent *)
{
    m_view->setGeometry(rect());
}

bool StandardHighlightedCode::eventFilter(QObject *watched, QEvent *event)
{
    // A paint of the viewport means the code is on screen: the list paints only what is in view.
    if (event->type() == QEvent::Paint && watched == m_view && !m_shown) {
        m_shown = true;
        if (m_waiting) {
            m_waiting = false;
            m_debounce.start();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void StandardHighlightedCode::highlightNow()
{
    HighlighterManager &manager = HighlighterManager::shared();
    const auto key = currentKey();
    if (const auto cached = manager.cachedResult(key, m_code))
        return showHighlighted(*cached, key);
    Highlighter *highlighter = manager.highlighter(key.fullThemeName);
    // With no highlighter for the theme, the code stays plain.
    if (!highlighter)
        return showPlain();
    // The captured key lets an answer that arrives after setCode or a theme change still fill the
    // cache, while the currentKey check keeps it off the screen.
    highlighter->highlight(m_code, m_language, this, [this, key](std::optional<HighlightedCode> result) {
        Q_EMIT highlightAnswered();
        if (!result) {
            if (key == currentKey())
                showPlain();
            return;
        }
        HighlighterManager::shared().cacheResult(*result, key);
        if (key == currentKey())
            showHighlighted(*result, key);
    });
}

void StandardHighlightedCode::showPlain()
{
    m_shownKey.reset();
    // setPlain runs only when the pane shows coloured text, other text or an empty document, so
    // repeated plain calls leave the pane untouched.
    if (m_view->isHighlighted() || m_view->text() != m_code || m_view->document()->isEmpty())
        m_view->setPlain(m_code, HighlighterManager::codeFont(), DesignSystem::Colors::primary.resolve());
    updateGeometry();
}

void StandardHighlightedCode::showHighlighted(const HighlightedCode &code, const HighlighterManager::CacheKey &key)
{
    // The same key twice neither resets the pane nor emits highlighted again.
    if (m_shownKey && *m_shownKey == key)
        return;
    m_shownKey = key;
    m_view->setHighlighted(code);
    updateGeometry();
    Q_EMIT highlighted();
}

QSize StandardHighlightedCode::sizeHint() const
{
    return m_view->sizeHint();
}
