#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Opens folders in the user's file manager.
class FileManager : public QObject {
    Q_OBJECT
public:
    // Starts a detached program with an argument list; false when it could not be started.
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;

    static FileManager &shared();

    // Launcher defaults to a detached process; tests pass their own.
    explicit FileManager(Launcher launcher = {}, QObject *parent = nullptr);

    // Opens a window on the folder: org.freedesktop.FileManager1 over the session bus, else xdg-open.
    // Returns at once; the file manager answers later.
    virtual void showFolder(const QString &path);

Q_SIGNALS:
    // The folder could be handed to neither the file manager service nor xdg-open.
    void showFolderFailed(const QString &path);

private:
    void openWithXdgOpen(const QString &path);

    Launcher m_launcher;
};
