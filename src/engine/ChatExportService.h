#pragma once

#include "engine/ChatExportError.h"
#include "engine/Message.h"
#include "engine/Persona.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class ChatExportUi;
class FileManager;

// Exports a conversation to a folder holding "conversation.md" and, when there are images,
// "images/" with one PNG per image.
class ChatExportService : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    using PersonaSource = std::function<QList<Persona>()>;

    // One written image: its running number in the export and its file name in "images".
    struct ImageFile {
        int number = 0;
        QString fileName;
        bool operator==(const ImageFile &other) const = default;
    };
    // Written images per message id, in order; only messages with images have an entry.
    using ImageFiles = QHash<QUuid, QList<ImageFile>>;

    // The export folder, or why there is none.
    struct Result {
        QString folder;
        std::optional<ChatExportError> error;
    };
    using Completion = std::function<void(const Result &)>;

    // Personas from the shared persona store, the file manager of the session, the system clock.
    static ChatExportService &shared();

    ChatExportService(PersonaSource personas, FileManager &fileManager, Clock clock = {},
                      QObject *parent = nullptr);

    // Asks the user for a folder, writes the export there and opens it in the file manager; when the
    // file manager cannot show it, ui tells the user where it is. Failures other than a cancelled
    // dialog are shown through ui; every outcome reaches done.
    void exportChat(const QList<Message> &messages, const QString &modelName, ChatExportUi &ui, Completion done);

    // Writes the export into folder (created if needed; an existing one is reused) and returns it.
    // Throws ChatExportError; files written before a failure stay.
    QString writeExport(const QList<Message> &messages, const QString &modelName, const QString &folder) const;

    // The text of "conversation.md".
    QString markdown(const QList<Message> &messages, const QString &modelName, const ImageFiles &imageFiles) const;

    // "chat-" and the current time, e.g. chat-2025-01-05-150405.
    QString defaultFolderName() const;

private:
    void finishExport(const QList<Message> &messages, const QString &modelName, const std::optional<QString> &folder,
                      ChatExportUi &ui, const Completion &done);
    static void fail(const ChatExportError &error, ChatExportUi &ui, const Completion &done);
    void showExportedFolder(const QString &folder, ChatExportUi &ui);
    ImageFiles writeImages(const QList<Message> &messages, const QString &folder) const;
    std::optional<QString> personaName(const QList<Message> &messages) const;

    PersonaSource m_personas;
    FileManager &m_fileManager;
    Clock m_clock;
    // Watches the file manager for a failure to show the latest export's folder.
    QMetaObject::Connection m_showFailedConnection;
};
