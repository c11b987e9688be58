#pragma once

// What came of a copy keystroke (Ctrl+C) meant for the window in front.
enum class CopyKeystroke {
    Sent,
    // Not sent: the window is no longer in front with the keyboard focus, or its process changed.
    FrontChanged,
    // Not sent: the keystroke could not be made (the keyboard has no key for Ctrl or C, or the X server
    // refused the events).
    Failed,
};
