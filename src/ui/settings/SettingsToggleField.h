#pragma once

#include <QWidget>

#include <functional>

class StyledLabel;
class ToggleSwitch;

// A settings card holding a switch and its caption. The switch edits a local mirror of a bound setting:
// a flip stores the new value through the binding and then runs the change action; a change of the bound
// value from elsewhere moves the switch and runs the same two steps. The starting values run neither.
class SettingsToggleField : public QWidget {
    Q_OBJECT
public:
    using Setter = std::function<void(bool)>;

    SettingsToggleField(const QString &title, bool isOn, Setter setIsOn, Setter onChange = {},
                        QWidget *parent = nullptr);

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
    Setter m_setIsOn;
    Setter m_onChange;
    ToggleSwitch *m_switch;
    StyledLabel *m_caption;
};
