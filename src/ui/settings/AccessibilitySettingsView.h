#pragma once

#include <QWidget>

class AccessibilityTrust;
class QPushButton;
class QTimer;
class StyledLabel;
class SystemImage;

// The Text Capture tab: whether the desktop's accessibility interface is on (which text capture needs),
// checked when the pane appears and every 2 seconds while it is on screen (the settings window hides the
// pages of the other tabs), and a button that opens the desktop's accessibility settings.
class AccessibilitySettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int checkIntervalMilliseconds = 2000;

    explicit AccessibilitySettingsView(int contentPadding, QWidget *parent = nullptr);

    int contentPadding() const { return m_contentPadding; }
    // Test seams: statusText(), openSettingsButton(), launchFailure(), for tests that click and read them.
    StyledLabel *statusText() const { return m_statusText; }
    StyledLabel *explanation() const { return m_explanation; }
    QPushButton *openSettingsButton() const { return m_openSettings; }
    StyledLabel *launchFailure() const { return m_launchFailure; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void startPermissionCheck();
    void stopPermissionCheck();
    void setGranted(bool granted);
    void openAccessibilitySettings();

    int m_contentPadding;
    AccessibilityTrust *m_trust;
    QTimer *m_timer = nullptr;
    SystemImage *m_statusSymbol;
    StyledLabel *m_statusText;
    StyledLabel *m_explanation;
    QPushButton *m_openSettings;
    StyledLabel *m_launchFailure;
};
