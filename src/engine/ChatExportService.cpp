/*
 * Exports a conversation to a folder the user picks: a Markdown file, plus an images subfolder of
 * PNG copies when any message carries images. exportChat asks the interface for a folder and
 * resumes in finishExport through a callback that checks the service still exists. writeExport
 * creates the folder, writes the images first so the Markdown can link them, then saves the
 * Markdown through QSaveFile. The writing steps throw ChatExportError; finishExport catches it,
 * shows it through the interface and passes it to the completion. After success, the file manager
 * is asked to open the folder, and the interface shows the location if that fails.
 */
#include "engine/ChatExportService.h"

#include "engine/ChatExportUi.h"
#include "engine/ImageDecoding.h"
#include "engine/PersonaManager.h"
#include "platform/FileManager.h"
#include "platform/Log.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <filesystem>
#include <system_error>

KIVO_LOGGING_CATEGORY(lcChatExportService, ChatExportService)

namespace {

const QString markdownFileName = QStringLiteral("conversation.md");
const QString imagesFolderName = QStringLiteral("images");

// Applies edit to the parts of a QLocale date or time format outside quoted literals.
QString editUnquoted(const QString &format, const std::function<QString(QString)> &edit)
{
    // Splitting on apostrophes puts quoted literals at odd indices. The doubled apostrophe of an
    // escaped quote gives an empty even part, which the edit leaves empty.
    const QStringList parts = format.split(QLatin1Char('\''));
    QString result;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result += QLatin1Char('\'');
        result += i % 2 == 0 ? edit(parts[i]) : parts[i];
    }
    // Trimmed because removing a weekday or zone at either end leaves a stray space.
    return result.trimmed();
}

// The locale's long date without the weekday, e.g. "January 5, 2025".
QString longDate(const QLocale &locale, const QDate &date)
{
    // Removes the weekday together with the spaces, commas and Arabic commas around it, replacing
    // the whole run with one space. Example: "dddd, MMMM d, yyyy" becomes " MMMM d, yyyy", which
    // is trimmed to "MMMM d, yyyy".
    static const QRegularExpression weekday(QStringLiteral("[\\s,\u060C]*dddd[\\s,\u060C]*"));
    const QString format = editUnquoted(locale.dateFormat(QLocale::LongFormat),
                                        [](QString part) { return part.replace(weekday, QStringLiteral(" ")); });
    return locale.toString(date, format);
}

// The locale's time with seconds and without the time zone, e.g. "3:04:05 PM".
QString mediumTime(const QLocale &locale, const QTime &time)
{
    // Removes a run of t with optional parentheses and the space around it. Example: "h:mm:ss AP
    // t" becomes "h:mm:ss AP " and is trimmed to "h:mm:ss AP".
    static const QRegularExpression zone(QStringLiteral("\\s*\\(?t+\\)?\\s*"));
    const QString format = editUnquoted(locale.timeFormat(QLocale::LongFormat),
                                        [](QString part) { return part.replace(zone, QStringLiteral(" ")); });
    return locale.toString(time, format);
}

// Long date and short time, e.g. "January 5, 2025 at 3:04 PM".
QString headerTime(const QDateTime &when)
{
    const QLocale locale;
    const QDateTime local = when.toLocalTime();
    // Only English gets " at " between date and time; other languages join them with a space.
    const QString joiner = locale.language() == QLocale::English ? QStringLiteral(" at ") : QStringLiteral(" ");
    return longDate(locale, local.date()) + joiner + locale.toString(local.time(), QLocale::ShortFormat);
}

QString messageTime(const QDateTime &when)
{
    return mediumTime(QLocale(), when.toLocalTime().time());
}

QString imageFileName(int number, MessageRole role)
{
    const QString roleWord = role == MessageRole::User ? QStringLiteral("user") : QStringLiteral("assistant");
    // Padded to three digits, so image 7 of a user message is "007-user.png"; every role other
    // than User is named assistant.
    return QStringLiteral("%1-%2.png").arg(number, 3, 10, QLatin1Char('0')).arg(roleWord);
}

std::filesystem::path fsPath(const QString &path)
{
    // Passed through the platform's file-name encoding, so non-ASCII folder names reach
    // std::filesystem as the bytes the system expects.
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Creates the folder and its parents; an existing folder is fine.
std::error_code makeFolder(const QString &path)
{
    std::error_code error;
    std::filesystem::create_directories(fsPath(path), error);
    // After a reported success, any path that exists but is not a folder is turned into
    // not_a_directory.
    if (!error && !QFileInfo(path).isDir())
        error = std::make_error_code(std::errc::not_a_directory);
    return error;
}

std::optional<QByteArray> pngData(const QByteArray &imageData)
{
    // Whatever ImageDecoding can read is re-encoded as PNG; undecodable data gives nullopt, which
    // the caller turns into failedToExportImage.
    const QImage image = ImageDecoding::fromData(imageData);
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return std::nullopt;
    return png;
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // A short write or a failed flush also counts as failure; unlike the Markdown, images are
    // written in place with QFile.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size() || !file.flush())
        throw ChatExportError::fileSystem(QStringLiteral("Could not write \"%1\": %2")
                                              .arg(QFileInfo(path).fileName(), file.errorString()));
}

void appendMessage(QStringList &lines, const Message &message, const ChatExportService::ImageFiles &imageFiles)
{
    // Each message gets a blank line, a role heading and its italic time. Images, captured texts,
    // content, the truncation note and the error follow in that order, each after a blank line,
    // and a rule closes the message.
    lines << QString() << (message.role == MessageRole::User ? QStringLiteral("### User") : QStringLiteral("### Assistant"))
          << QLatin1Char('*') + messageTime(message.timestamp) + QLatin1Char('*');
    // Image links are relative to the Markdown file, which sits next to the images folder.
    if (const auto files = imageFiles.constFind(message.id); files != imageFiles.constEnd()) {
        lines << QString();
        for (const ChatExportService::ImageFile &file : *files)
            lines << QStringLiteral("![Image](images/") + file.fileName + QLatin1Char(')');
    }
    if (!message.texts.isEmpty()) {
        lines << QString();
        // Each captured text is fenced verbatim under the name of the application it came from.
        for (const MessageText &text : message.texts)
            lines << QStringLiteral("**Captured from ") + text.sourceApp + QStringLiteral(":**") << QStringLiteral("```")
                  << text.text << QStringLiteral("```") << QString();
    }
    if (!message.content.isEmpty())
        lines << QString() << message.content;
    if (message.wasTruncated)
        lines << QString() << QStringLiteral("*(truncated)*");
    if (message.error)
        lines << QString() << QStringLiteral("⚠️ **Error:** ") + *message.error;
    lines << QString() << QStringLiteral("---");
}

}

ChatExportService &ChatExportService::shared()
{
    // The persona list is read through a lambda at export time, so personas added after this first
    // call are still found.
    static ChatExportService instance([] { return PersonaManager::shared().personas(); }, FileManager::shared());
    return instance;
}

ChatExportService::ChatExportService(PersonaSource personas, FileManager &fileManager, Clock clock, QObject *parent)
    : QObject(parent),
      m_personas(std::move(personas)),
      m_fileManager(fileManager),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
}

void ChatExportService::exportChat(const QList<Message> &messages, const QString &modelName, ChatExportUi &ui,
                                   Completion done)
{
    // An empty conversation fails at once, before any folder is asked for.
    if (messages.isEmpty()) {
        fail(ChatExportError::noMessages(), ui, done);
        return;
    }
    // The interface answers later, and the QPointer keeps the callback from reaching a destroyed
    // service. ui is captured by reference, so it must outlive the answer.
    QPointer<ChatExportService> self(this);
    ui.chooseExportFolder(defaultFolderName(),
                          [self, messages, modelName, &ui, done](const std::optional<QString> &folder) {
                              if (self)
                                  self->finishExport(messages, modelName, folder, ui, done);
                          });
}

void ChatExportService::finishExport(const QList<Message> &messages, const QString &modelName,
                                     const std::optional<QString> &folder, ChatExportUi &ui, const Completion &done)
{
    // No folder, or an empty path, counts as a cancel: the completion gets exportCancelled, but no
    // error is shown.
    if (!folder || folder->isEmpty()) {
        done({{}, ChatExportError::exportCancelled()});
        return;
    }
    try {
        const QString written = writeExport(messages, modelName, *folder);
        // The folder is shown before done runs, and a failure to show it does not fail the export.
        showExportedFolder(written, ui);
        done({written, std::nullopt});
    } catch (const ChatExportError &error) {
        fail(error, ui, done);
    }
}

void ChatExportService::showExportedFolder(const QString &folder, ChatExportUi &ui)
{
    // Only the latest export is watched; an interface that is an object may be gone when the file
    // manager answers.
    disconnect(m_showFailedConnection);
    // dynamic_cast gives null when the interface is not a QObject. uiIsObject records this, so a
    // plain interface is still called while a destroyed object interface is skipped.
    const QPointer<QObject> uiObject = dynamic_cast<QObject *>(&ui);
    const bool uiIsObject = !uiObject.isNull();
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    m_showFailedConnection = connect(&m_fileManager, &FileManager::showFolderFailed, this,
                                     [this, folder, absolute, &ui, uiObject, uiIsObject](const QString &path) {
                                         // Failures for other folders are ignored; paths are
                                         // compared in absolute form, so relative and absolute
                                         // spellings of one folder match.
                                         if (QFileInfo(path).absoluteFilePath() != absolute)
                                             return;
                                         // Disconnecting inside the slot makes the fallback fire
                                         // at most once per export.
                                         disconnect(m_showFailedConnection);
                                         if (!uiIsObject || uiObject)
                                             ui.showExportLocation(folder);
                                     });
    m_fileManager.showFolder(folder);
}

void ChatExportService::fail(const ChatExportError &error, ChatExportUi &ui, const Completion &done)
{
    qCWarning(lcChatExportService) << "Export failed:" << error.description();
    ui.showExportError(error.description());
    done({{}, error});
}

QString ChatExportService::writeExport(const QList<Message> &messages, const QString &modelName,
                                       const QString &folder) const
{
    // A set error_code converts to true; its message is dropped here, unlike for the images
    // folder.
    if (makeFolder(folder))
        throw ChatExportError::failedToCreateDirectory();
    // Images are written before the Markdown; a failing image throws before any Markdown is
    // written.
    const ImageFiles imageFiles = writeImages(messages, folder);
    // QSaveFile writes to a temporary file and replaces conversation.md only on commit, so a
    // failed write leaves an existing file untouched.
    QSaveFile file(QDir(folder).filePath(markdownFileName));
    const QByteArray text = markdown(messages, modelName, imageFiles).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw ChatExportError::failedToWriteFile(markdownFileName);
    return folder;
}

ChatExportService::ImageFiles ChatExportService::writeImages(const QList<Message> &messages,
                                                             const QString &folder) const
{
    // No images folder is created when no message has images.
    const bool hasImages =
        std::any_of(messages.begin(), messages.end(), [](const Message &m) { return !m.images.isEmpty(); });
    if (!hasImages)
        return {};
    const QString imagesFolder = QDir(folder).filePath(imagesFolderName);
    if (const std::error_code error = makeFolder(imagesFolder))
        throw ChatExportError::fileSystem(QStringLiteral("Could not create the folder \"%1\": %2")
                                              .arg(imagesFolderName, QString::fromStdString(error.message())));
    ImageFiles files;
    int number = 0;
    for (const Message &message : messages) {
        for (const MessageImage &image : message.images) {
            // Numbers start at 1 and run across the whole conversation rather than per message, so
            // the error names the image's overall position.
            ++number;
            const std::optional<QByteArray> png = pngData(image.imageData);
            if (!png)
                throw ChatExportError::failedToExportImage(number);
            const QString name = imageFileName(number, message.role);
            writeFile(QDir(imagesFolder).filePath(name), *png);
            // Keyed by message id, so appendMessage can list each message's images under that
            // message.
            files[message.id].append({number, name});
        }
    }
    return files;
}

QString ChatExportService::markdown(const QList<Message> &messages, const QString &modelName,
                                    const ImageFiles &imageFiles) const
{
    // The export time comes from the injected clock, the same one used for the default folder
    // name.
    QStringList lines{QStringLiteral("# Chat Export"), QString(),
                      QStringLiteral("**Exported:** ") + headerTime(m_clock()),
                      QStringLiteral("**Model:** ") + modelName};
    if (const std::optional<QString> persona = personaName(messages))
        lines << QStringLiteral("**Persona:** ") + *persona;
    lines << QString() << QStringLiteral("---");
    for (const Message &message : messages) {
        // System messages are left out of the body.
        if (message.role != MessageRole::System)
            appendMessage(lines, message, imageFiles);
    }
    return lines.join(QLatin1Char('\n'));
}

QString ChatExportService::defaultFolderName() const
{
    // Seconds in the name keep two exports within the same minute apart; two exports in the same
    // second get the same name.
    return QStringLiteral("chat-") + m_clock().toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
}

std::optional<QString> ChatExportService::personaName(const QList<Message> &messages) const
{
    // Only the first message carrying a persona id counts, so a conversation that switched
    // personas is labelled with the first one.
    const auto tagged =
        std::find_if(messages.begin(), messages.end(), [](const Message &m) { return m.personaId.has_value(); });
    if (tagged == messages.end())
        return std::nullopt;
    // An id with no matching persona leaves the Persona line out.
    for (const Persona &persona : m_personas()) {
        if (persona.id == *tagged->personaId)
            return persona.name;
    }
    return std::nullopt;
}
