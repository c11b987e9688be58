#pragma once

#include "ui/highlight/HighlighterManager.h"

#include <QTimer>
#include <QWidget>

#include <optional>

class CodeTextPane;

// Code of up to 1500 characters with syntax colours. Shows plain code at once; highlights once the
// code has been stable for 250 ms, or at once from the cache. Recolours on "HighlightThemeChanged".
// Highlighting starts when the code is first drawn on screen, so when a long conversation opens, the
// blocks in view are highlighted first and blocks never scrolled to cost nothing.
class StandardHighlightedCode : public QWidget {
    Q_OBJECT
public:
    static constexpr int debounceMs = 250;

    explicit StandardHighlightedCode(QWidget *parent = nullptr);

    void setCode(const QString &code, const QString &language, bool dark);
    // Test seams: the theme asked for and the highlighted result shown.
    QString currentTheme() const { return m_currentTheme; }
    CodeTextPane *textView() const { return m_view; }
    // The key of the highlighted text shown, if any.
    std::optional<HighlighterManager::CacheKey> shownKey() const { return m_shownKey; }

    QSize sizeHint() const override;
    // True once the code has been drawn on screen.
    bool wasShown() const { return m_shown; }

Q_SIGNALS:
    void highlighted();
    // A highlighting job answered, with colours or without.
    void highlightAnswered();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    HighlighterManager::CacheKey currentKey() const;
    void restart();
    void highlightNow();
    void showPlain();
    void showHighlighted(const HighlightedCode &code, const HighlighterManager::CacheKey &key);

    CodeTextPane *m_view;
    QTimer m_debounce;
    QString m_code;
    QString m_language;
    bool m_dark = false;
    bool m_started = false;
    bool m_shown = false;
    bool m_waiting = false; // a highlighting job waits for the code to be shown
    QString m_currentTheme;
    std::optional<HighlighterManager::CacheKey> m_shownKey;
};
