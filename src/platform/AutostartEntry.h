#pragma once

#include <QString>

// The XDG autostart entry that starts the application when the user logs in:
// $XDG_CONFIG_HOME/autostart/llc.brask.Kivo.desktop.
//
// The entry is the user's as much as Kivo's: the desktop's startup settings turn it off by writing
// Hidden=true or X-GNOME-Autostart-enabled=false into it, and people add arguments or a start delay by
// hand. Kivo writes a whole entry only where there is none; an existing entry is changed line by line,
// only where it must be, and every other key and argument stays as it was.
class AutostartEntry {
public:
    enum class State {
        Absent,    // no entry (or none that can be read)
        TurnedOff, // an entry, turned off by Hidden=true or X-GNOME-Autostart-enabled=false
        On,        // an entry the desktop starts at login
    };

    static QString defaultFilePath();

    // executable: the program the entry starts.
    explicit AutostartEntry(QString filePath = defaultFilePath(), QString executable = {});

    QString filePath() const { return m_filePath; }
    State state() const;
    // The entry exists and is not turned off.
    bool isEnabled() const { return state() == State::On; }
    // The program Exec starts, as the desktop reads it; empty without an entry or an Exec key.
    QString program() const;

    // Without an entry, writes a new one atomically. An existing entry is turned on (Hidden and
    // X-GNOME-Autostart-enabled are set right) and its program is updated as by updateProgram().
    // Throws AutostartError.
    void enable() const;
    // Removes the entry; an absent entry is fine. Throws AutostartError.
    void disable() const;
    // When Exec starts another copy of this program (a path to a program of the same name elsewhere),
    // changes Exec's program to this executable and nothing else: its arguments and every other key
    // stay. A program of another name (a wrapper the user put there) and a bare name looked up in the
    // PATH are left alone. True when the entry was changed. Throws AutostartError.
    bool updateProgram() const;

    // A whole new entry.
    QString contents() const;
    // One argument of an Exec key, quoted and escaped for a desktop entry.
    static QString quotedExecArgument(const QString &argument);
    // The start of an Exec key that runs program: the program as one quoted argument, behind env when
    // its path holds %. GLib (GNOME's session and menu, gio launch) looks the program up before it
    // expands %%, finds no such file and refuses the whole entry; env is found, and its argument is
    // expanded.
    static QString execProgram(const QString &program);

private:
    void checkFolderWritable(const QString &folder) const;
    void write(const QByteArray &contents) const;

    QString m_filePath;
    QString m_executable;
};
