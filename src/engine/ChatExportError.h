#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Failure of a chat export; description() is shown to the user.
class ChatExportError : public std::exception {
public:
    enum class Kind {
        FailedToWriteFile,
        FailedToExportImage,
        NoMessages,
        ExportCancelled,
        FailedToCreateDirectory,
        // The file system refused a folder or file; the description is the system's.
        FileSystem,
    };

    static ChatExportError failedToWriteFile(const QString &fileName);
    static ChatExportError failedToExportImage(int imageNumber);
    static ChatExportError noMessages();
    static ChatExportError exportCancelled();
    static ChatExportError failedToCreateDirectory();
    static ChatExportError fileSystem(const QString &systemDescription);

    Kind kind() const { return m_kind; }
    QString description() const { return m_description; }
    const char *what() const noexcept override;

private:
    ChatExportError(Kind kind, const QString &description);

    Kind m_kind;
    QString m_description;
    QByteArray m_what;
};
