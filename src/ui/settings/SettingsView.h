#pragma once

#include <QStringList>
#include <QWidget>

class AppState;
class QTabWidget;
class Updater;
class UserDefaults;

// Stand-in settings content: the seven tabs with their tags, the tab choice kept in step with
// AppState::desiredSettingsTab, the launch-at-login switch and the update check. The pages
// themselves are added later.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    static inline const QStringList tabTags{QStringLiteral("Providers"), QStringLiteral("UI"),
                                            QStringLiteral("Personas"),  QStringLiteral("Hotkeys"),
                                            QStringLiteral("Accessibility"), QStringLiteral("Updates"),
                                            QStringLiteral("About")};

    SettingsView(AppState &appState, Updater *updater, QWidget *parent = nullptr);
    SettingsView(AppState &appState, Updater *updater, UserDefaults &defaults, QWidget *parent = nullptr);

    QString selectedTab() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *makeUiPage();
    QWidget *makeUpdatesPage(Updater *updater);
    void selectTab(const QString &tag);
    void selectedTabChanged();

    AppState &m_appState;
    UserDefaults &m_defaults;
    QTabWidget *m_tabs;
};
