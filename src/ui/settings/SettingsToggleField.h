#pragma once

#include <QWidget>

class StyledLabel;
class ToggleSwitch;

// A settings card holding a switch and its caption. The switch edits a local mirror of a bound setting:
// a flip emits localIsOnChanged, on which the creator stores the new value and acts on it; a change of
// the bound value from elsewhere moves the switch and emits the same. The starting value emits nothing.
class SettingsToggleField : public QWidget {
    Q_OBJECT
public:
    SettingsToggleField(const QString &title, bool isOn, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    bool isOn() const { return m_localIsOn; }
    ToggleSwitch *toggle() const { return m_switch; }
    // Disables the switch and dims its caption.
    void setFieldDisabled(bool disabled);

    // The value behind the binding changed.
    void boundValueChanged(bool value);

Q_SIGNALS:
    void localIsOnChanged(bool isOn);

private:
    void setLocalIsOn(bool value);

    QString m_title;
    bool m_localIsOn;
    bool m_disabled = false;
    ToggleSwitch *m_switch;
    StyledLabel *m_caption;
};
