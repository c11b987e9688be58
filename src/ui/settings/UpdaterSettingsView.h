#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

class QPushButton;
class SettingsToggleField;
class StyledLabel;
class Updater;

// The Updates tab: consent to automatic checks and downloads, and a button that checks now. Without a feed
// everything is disabled and a line under the switches says why; without a public key to check downloads
// against, the download switch is disabled.
class UpdaterSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit UpdaterSettingsView(Updater *updater, QWidget *parent = nullptr);

    // Test seams: automaticChecksField() to feedNote(), the parts tests click and read as a user would.
    SettingsToggleField *automaticChecksField() const { return m_automaticChecks; }
    SettingsToggleField *automaticDownloadsField() const { return m_automaticDownloads; }
    QPushButton *checkButton() const { return m_checkButton; }
    // The line that explains a build without an update feed; hidden when the build has one.
    StyledLabel *feedNote() const { return m_feedNote; }
    bool canCheckForUpdates() const { return m_canCheckForUpdates; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setCanCheckForUpdates(bool canCheck);
    void updateDownloadsDisabled();

    QPointer<Updater> m_updater;
    bool m_automaticallyChecksForUpdates;
    bool m_automaticallyDownloadsUpdates;
    bool m_canCheckForUpdates;
    SettingsToggleField *m_automaticChecks;
    SettingsToggleField *m_automaticDownloads;
    StyledLabel *m_feedNote;
    QPushButton *m_checkButton;
    QMetaObject::Connection m_canCheckSubscription;
};
