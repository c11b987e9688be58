/*
 * Drives the selector overlay's visibility and tab from two entry operations. toggleModelSelector
 * and showPersonaSelector both go through enter. enter first drops a repeat of the same operation
 * within repeatGuardMilliseconds of the last one. It then opens the overlay on the requested tab,
 * closes it when that tab is already shown, or posts a switch notification when the other tab is
 * shown. Both property signals are forwarded to stateChanged.
 */
#include "app/state/SelectorManager.h"

#include "platform/Log.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"

#include <QElapsedTimer>

KIVO_LOGGING_CATEGORY(lcSelectorManager, SelectorManager)

namespace {
// Milliseconds since the first call, from one process-wide timer started on that call, so the
// first reading is about 0.
qint64 monotonicNow()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}
}

SelectorManager::SelectorManager(QObject *parent)
    : SelectorManager(monotonicNow, parent)
{
}

// The clock can be passed in, so tests can step time across the 250 ms guard.
SelectorManager::SelectorManager(Clock clock, QObject *parent)
    : QObject(parent)
    , m_clock(std::move(clock))
{
    connect(this, &SelectorManager::isModelSelectorVisibleChanged, this, &SelectorManager::stateChanged);
    connect(this, &SelectorManager::selectorModeChanged, this, &SelectorManager::stateChanged);
}

void SelectorManager::setModelSelectorVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    Q_EMIT isModelSelectorVisibleChanged();
}

void SelectorManager::setSelectorMode(SelectorMode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    Q_EMIT selectorModeChanged();
}

void SelectorManager::toggleModelSelector()
{
    enter(toggleModelAction, SelectorMode::Models);
}

void SelectorManager::showPersonaSelector()
{
    enter(showPersonaAction, SelectorMode::Personas);
}

void SelectorManager::resetSelector()
{
    setModelSelectorVisible(false);
    m_lastAction.clear();
}

bool SelectorManager::isRepeat(const QString &action, qint64 now) const
{
    // Example: toggleModel at 1000 ms, then toggleModel at 1200 ms, is a repeat (200 < 250); at
    // 1250 ms it is not. A different action, or no earlier action, never counts as a repeat.
    return m_lastActionTime && now - *m_lastActionTime < repeatGuardMilliseconds && m_lastAction == action;
}

void SelectorManager::enter(const QString &action, SelectorMode mode)
{
    const qint64 now = m_clock();
    if (isRepeat(action, now)) {
        qCDebug(lcSelectorManager) << "Ignored a repeated" << action;
        return;
    }
    m_lastActionTime = now;
    m_lastAction = action;
    if (!m_visible) {
        setSelectorMode(mode);
        setModelSelectorVisible(true);
    } else if (m_mode == mode) {
        setModelSelectorVisible(false);
        // Forgetting the action after a close lets the same operation reopen the overlay at once,
        // without waiting out the guard.
        m_lastAction.clear();
    } else {
        // With the other tab showing, neither the mode nor the visibility changes here; only the
        // notification is posted.
        NotificationCenter::defaultCenter().post(mode == SelectorMode::Models ? NotificationName::switchToModels
                                                                               : NotificationName::switchToPersonas);
    }
}
