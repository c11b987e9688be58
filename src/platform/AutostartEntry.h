#pragma once

#include <QString>

// The XDG autostart entry that starts the application when the user logs in:
// $XDG_CONFIG_HOME/autostart/llc.brask.Kivo.desktop.
class AutostartEntry {
public:
    static QString defaultFilePath();

    // executable: the program the entry starts.
    explicit AutostartEntry(QString filePath = defaultFilePath(), QString executable = {});

    QString filePath() const { return m_filePath; }
    // The entry exists, is not hidden and starts this executable.
    bool isEnabled() const;
    // Writes the entry atomically. Throws AutostartError.
    void enable() const;
    // Removes the entry; an absent entry is fine. Throws AutostartError.
    void disable() const;

    QString contents() const;
    // One argument of an Exec key, quoted and escaped for a desktop entry.
    static QString quotedExecArgument(const QString &argument);

private:
    void checkFolderWritable(const QString &folder) const;

    QString m_filePath;
    QString m_executable;
};
