#pragma once

#include "platform/TextCaptureDesktop.h"

#include <QString>

#include <optional>

// The desktop as a text capture sees it, scripted by a test: who is in front, what each way of
// reading finds, and what the front application does with a copy keystroke.
class FakeTextCaptureDesktop : public TextCaptureDesktop {
public:
    bool trusted = true;
    bool settingsProgram = true;
    int settingsOpened = 0;
    std::optional<FrontApp> front = FrontApp{QStringLiteral("Text Editor"), QStringLiteral("org.example.Editor"), 4242,
                                             false, 0x400000, 0x400007, true, false};
    std::optional<QString> accessible;
    std::optional<qint64> askedPid;
    int accessibleReads = 0;
    std::optional<QString> primary;
    // Who owns PRIMARY: by default the front application's X client.
    std::optional<SelectionOwner> primaryOwner = SelectionOwner{0x400000, std::nullopt};
    // Whether the front window's process holds a pseudo-terminal master; nothing: it cannot be read.
    std::optional<bool> pseudoTerminal = false;
    // What the front application puts on the clipboard when it receives Ctrl+C; nothing: it ignores it.
    std::optional<QString> copies;
    // Who owns the clipboard: by default the front application's X client. Another owner makes what
    // copies writes another program's write.
    std::optional<SelectionOwner> clipboardHolder = SelectionOwner{0x400000, std::nullopt};
    int heldChecks = 0; // modifiers read as held this many times
    int keystrokes = 0;
    // Keystrokes not sent because another window (or process) was in front by then.
    int keystrokesWithheld = 0;

    void checkTrusted(QObject *context, std::function<void(bool)> answer) override;
    bool canOpenAccessibilitySettings() override { return settingsProgram; }
    void openAccessibilitySettings() override { ++settingsOpened; }
    std::optional<FrontApp> frontApplication() override { return front; }
    QFuture<std::optional<QString>> readAccessibleSelection(qint64 pid) override;
    std::optional<SelectionOwner> primarySelectionOwner() override { return primaryOwner; }
    std::optional<QString> readPrimarySelection() override { return primary; }
    std::optional<SelectionOwner> clipboardOwner() override { return clipboardHolder; }
    std::optional<bool> holdsPseudoTerminal(qint64) override { return pseudoTerminal; }
    bool modifiersHeld() override { return heldChecks-- > 0; }
    // Sent only while expected is still front: a test may change front while the keys are held.
    CopyKeystroke sendCopyKeystroke(const FrontApp &expected) override;
};
