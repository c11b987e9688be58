#pragma once

// Stops the Secret Service daemon of the test's session bus (SIGSTOP) for as long as it lives, so that
// every keyring call hangs as with a hung daemon; it resumes the daemon when it ends. Needs the keyring
// test environment.
class KeyringPause {
public:
    KeyringPause();
    ~KeyringPause();
    KeyringPause(const KeyringPause &) = delete;
    KeyringPause &operator=(const KeyringPause &) = delete;

    // The daemon's process, or 0 when none could be found.
    long pid() const { return m_pid; }

private:
    long m_pid = 0;
};
