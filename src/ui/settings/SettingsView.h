#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class AppState;
class PersonaManager;
class QMessageBox;
class ProviderConfigurationManager;
class QStackedWidget;
class SettingsTabBar;
class Updater;
class UserDefaults;

// The settings window's content: the seven tabs and their pages. The tab on screen follows
// AppState::desiredSettingsTab, and every tab change is written back to it and to
// "kivo.lastSelectedSettingsTab"; so is the tab on screen when the window closes. A setting of its pages
// that could not be written to the settings file is told in an alert.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    struct Tab {
        QString tag;
        QString label;
        QString symbol;
    };
    // In display order.
    static const QList<Tab> &tabs();
    static constexpr int contentPadding = 16;

    SettingsView(AppState &appState, Updater *updater, QWidget *parent = nullptr);
    SettingsView(AppState &appState, Updater *updater, UserDefaults &defaults, QWidget *parent = nullptr);
    SettingsView(AppState &appState, ProviderConfigurationManager &providers, PersonaManager &personas,
                 Updater *updater, UserDefaults &defaults, QWidget *parent = nullptr);

    QString selectedTab() const;
    SettingsTabBar *tabBar() const { return m_tabBar; }
    // The page of a tag; null for an unknown tag.
    QWidget *page(const QString &tag) const;
    // The alert telling that a setting could not be saved; null while closed.
    QMessageBox *saveFailureAlert() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *makePage(const Tab &tab, ProviderConfigurationManager &providers, PersonaManager &personas,
                      Updater *updater);
    QWidget *makeUiPage();
    QWidget *makeUpdatesPage(Updater *updater);
    void selectTab(const QString &tag);
    void selectedTabChanged();

    AppState &m_appState;
    UserDefaults &m_defaults;
    SettingsTabBar *m_tabBar;
    QStackedWidget *m_pages;
    QPointer<QMessageBox> m_saveFailureAlert;
};
