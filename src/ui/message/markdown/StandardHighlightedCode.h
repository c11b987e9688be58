#pragma once

#include "ui/message/highlight/HighlighterManager.h"

#include <QTimer>
#include <QWidget>

#include <optional>

class CodeTextView;

// Code of up to 1500 characters with syntax colours. Shows plain code at once; highlights once the
// code has been stable for 250 ms, or at once from the cache. Recolours on "HighlightThemeChanged".
class StandardHighlightedCode : public QWidget {
    Q_OBJECT
public:
    static constexpr int debounceMs = 250;

    explicit StandardHighlightedCode(QWidget *parent = nullptr);

    void setCode(const QString &code, const QString &language, bool dark);
    QString currentTheme() const { return m_currentTheme; }
    CodeTextView *textView() const { return m_view; }
    // The key of the highlighted text shown, if any.
    std::optional<HighlighterManager::CacheKey> shownKey() const { return m_shownKey; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void highlighted();
    // A highlighting job answered, with colours or without.
    void highlightAnswered();

private:
    HighlighterManager::CacheKey currentKey() const;
    void restart();
    void highlightNow();
    void showPlain();
    void show(const HighlightedCode &code, const HighlighterManager::CacheKey &key);

    CodeTextView *m_view;
    QTimer m_debounce;
    QString m_code;
    QString m_language;
    bool m_dark = false;
    bool m_started = false;
    QString m_currentTheme;
    std::optional<HighlighterManager::CacheKey> m_shownKey;
};
