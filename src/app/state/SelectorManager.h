#pragma once

#include "app/state/SelectorMode.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// State of the model and persona selector overlay: shown or not, and its tab.
// A repeat of the same entry operation within 0.25 s is ignored.
class SelectorManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isModelSelectorVisible READ isModelSelectorVisible WRITE setModelSelectorVisible NOTIFY
                   isModelSelectorVisibleChanged)
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;

    static constexpr qint64 repeatGuardMilliseconds = 250;
    static inline const QString toggleModelAction = QStringLiteral("toggleModel");
    static inline const QString showPersonaAction = QStringLiteral("showPersona");

    explicit SelectorManager(QObject *parent = nullptr);
    SelectorManager(Clock clock, QObject *parent = nullptr);

    bool isModelSelectorVisible() const { return m_visible; }
    void setModelSelectorVisible(bool visible);
    SelectorMode selectorMode() const { return m_mode; }
    void setSelectorMode(SelectorMode mode);
    // Test seam: the last entry operation, for tests of the repeat guard.
    QString lastSelectorAction() const { return m_lastAction; }
    void setLastSelectorAction(const QString &action) { m_lastAction = action; }

    void toggleModelSelector();
    void showPersonaSelector();
    // Hides the overlay and forgets the last entry operation.
    void resetSelector();

Q_SIGNALS:
    void isModelSelectorVisibleChanged();
    void selectorModeChanged();
    void stateChanged();

private:
    void enter(const QString &action, SelectorMode mode);
    bool isRepeat(const QString &action, qint64 now) const;

    Clock m_clock;
    bool m_visible = false;
    SelectorMode m_mode = SelectorMode::Models;
    std::optional<qint64> m_lastActionTime;
    QString m_lastAction;
};
