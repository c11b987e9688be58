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
//
// A page is made when it is first needed: the one on screen when the view is shown, so that the window's
// first frame waits for that page alone; the others follow once that frame is painted, one per pass of the
// event loop, or at once when a tab or page() asks for them.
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
    // Test seam: tabBar(), for tests that click and read it as a user would.
    SettingsTabBar *tabBar() const { return m_tabBar; }
    // The page of a tag, made now if it was not yet; null for an unknown tag.
    QWidget *page(const QString &tag);
    // The alert telling that a setting could not be saved; null while closed.
    QMessageBox *saveFailureAlert() const;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *makePage(const Tab &tab);
    // Makes the page at index unless it is there; returns it.
    QWidget *ensurePage(int index);
    // Makes the next page not made yet, and asks for the one after in the next pass.
    void prepareNextPage();
    QWidget *makeUiPage();
    QWidget *makeUpdatesPage(Updater *updater);
    void selectTab(const QString &tag);
    void selectedTabChanged();

    AppState &m_appState;
    ProviderConfigurationManager &m_providers;
    PersonaManager &m_personas;
    Updater *m_updater;
    UserDefaults &m_defaults;
    SettingsTabBar *m_tabBar;
    QStackedWidget *m_pages;
    QPointer<QMessageBox> m_saveFailureAlert;
    // Each tab's page, null until made.
    QList<QWidget *> m_pageOf;
    bool m_preparing = false;
};
