#pragma once

#include <QHash>
#include <QList>
#include <QWidget>

class FlatComboBox;
class LaunchAtLoginManager;
class NotificationCenter;
class SettingsToggleField;
class UserDefaults;

// The UI tab: switches for the chat input, the main window and the app, and the code-highlighting theme.
// Every change is stored at once and announced by its notification; a change of a shown setting made
// elsewhere moves its switch and is announced again. Showing the pane writes nothing.
class UiSettingsView : public QWidget {
    Q_OBJECT
public:
    struct Theme {
        QString title;
        QString value;
    };
    // The highlighting themes offered, in menu order.
    static const QList<Theme> &themes();
    static inline const QString defaultTheme = QStringLiteral("atom-one");

    UiSettingsView(UserDefaults &defaults, LaunchAtLoginManager &launchAtLogin, NotificationCenter &center,
                   int contentPadding, QWidget *parent = nullptr);

    int contentPadding() const { return m_contentPadding; }
    // Test seams: toggleField(), themeMenu(), for tests that click and read them.
    // The card titled title; null when there is none.
    SettingsToggleField *toggleField(const QString &title) const;
    FlatComboBox *themeMenu() const { return m_themeMenu; }

private:
    SettingsToggleField *addToggle(QWidget *section, const QString &title, const QString &key, const QString &notification);
    void storeAndPost(const QString &key, bool value, const QString &notification);
    bool transparencyIsOn() const;
    QString storedTheme() const;
    void settingChanged(const QString &key);
    void showTheme(const QString &value);

    UserDefaults &m_defaults;
    LaunchAtLoginManager &m_launchAtLogin;
    NotificationCenter &m_center;
    int m_contentPadding;
    QList<SettingsToggleField *> m_fields;
    // The cards that follow each key.
    QHash<QString, SettingsToggleField *> m_fieldOfKey;
    SettingsToggleField *m_transparency = nullptr;
    FlatComboBox *m_themeMenu = nullptr;
    QString m_theme;
};
