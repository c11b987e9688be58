#pragma once

#include <QObject>
#include <QStringList>

#include <optional>

// Whether other applications' text can be read through the accessibility interface: true while
// the desktop's accessibility bus is enabled (AT-SPI, "assistive technologies" switched on).
// Checks ask the session bus asynchronously with a short timeout and never block.
class AccessibilityTrust : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool trusted READ isTrusted NOTIFY trustedChanged)
public:
    explicit AccessibilityTrust(QObject *parent = nullptr);

    // The answer of the last finished check; false until a check has answered.
    bool isTrusted() const { return m_trusted; }

    // Starts a check (one at a time; a call during a check is folded into it). Emits checked()
    // when it answers, and trustedChanged() first when the answer differs from the last.
    void refresh();

    // The settings programs tried, in order: the program and its arguments.
    static const QList<QStringList> &settingsPrograms();
    // Whether one program of the list is installed.
    static bool canOpenAccessibilitySettings();
    // Starts the first installed program of the list, detached, without a shell. False when none
    // is installed or it could not be started.
    static bool openAccessibilitySettings();

Q_SIGNALS:
    void trustedChanged(bool trusted);
    void checked(bool trusted);

private:
    void answer(bool trusted);

    bool m_trusted = false;
    bool m_answered = false;
    bool m_checking = false;
};
