/*
 * Turns images picked in a file dialog or dropped on the chat into attachments of the view model.
 * Each pick or drop is first reduced to ImageSource entries: a local file path, encoded bytes with
 * their format, or a ready QImage. addImages decodes these on a worker thread. Back in the view
 * model's thread, it adds each image that decoded, under the front application's name as its
 * source. The selectPhoto notification opens a non-modal picker, which remembers its last folder
 * for the next one. While dragging, a drag is only probed for one source, and its data is not
 * fetched.
 */
#include "ui/chat/FilePickerHelper.h"

#include "engine/ChatViewModel.h"
#include "platform/Log.h"
#include "engine/MessageAttachmentManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "platform/FrontApplicationName.h"
#include "engine/ImageDecoding.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

KIVO_LOGGING_CATEGORY(lcFilePickerHelper, FilePickerHelper)

namespace {
// The MIME format under which Qt puts a QImage into drag data.
const QString qtImageFormat = QStringLiteral("application/x-qt-image");

// One image a pick or a drop carries: a file, encoded data, or an image another Qt view put in its drag.
struct ImageSource {
    QString path;
    QByteArray data;
    // The subtype of the data's MIME type, used as the decoding format; for example, png from
    // image/png.
    QByteArray format;
    QImage image;
};

const QStringList &imageMimeTypes()
{
    // Built once, on first use, as strings so it can be compared with drag formats and MIME type
    // names.
    static const QStringList types = [] {
        QStringList names;
        for (const QByteArray &type : QImageReader::supportedMimeTypes())
            names.append(QString::fromLatin1(type));
        return names;
    }();
    return types;
}

// The folder the dialog last showed, for the next one.
QString &lastFolder()
{
    static QString folder;
    return folder;
}

QString startFolder()
{
    // The remembered folder is used only while it still exists; otherwise Pictures is used, and
    // failing that, home.
    if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir())
        return lastFolder();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

// Only files on this machine: a URL naming another host is never followed.
bool isLocalFileUrl(const QUrl &url)
{
    return url.isLocalFile() && (url.host().isEmpty() || url.host() == QLatin1String("localhost"));
}

bool isImageFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    // The type is judged from the file's name and contents; inherits() lets a subtype of a
    // readable type count too.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    return std::any_of(imageMimeTypes().begin(), imageMimeTypes().end(),
                       [&](const QString &name) { return type.inherits(name); });
}

// What a drag carries that can become images: its local image files, or else its image data (the first
// decodable form). While dragging (probe) the data itself is not fetched, and one source is enough.
QList<ImageSource> imageSources(const QMimeData *data, bool probe)
{
    QList<ImageSource> sources;
    if (!data)
        return sources;
    // Files win: when the drag holds any local image file, the image data it carries in other
    // formats is ignored.
    for (const QUrl &url : data->urls()) {
        if (isLocalFileUrl(url) && isImageFile(url.toLocalFile())) {
            sources.append({url.toLocalFile(), {}, {}, {}});
            if (probe)
                return sources;
        }
    }
    if (!sources.isEmpty())
        return sources;
    // Formats are tried in the order the drag lists them, and the first that yields an image or
    // bytes wins, so data gives at most one image.
    for (const QString &format : data->formats()) {
        if (format == qtImageFormat) {
            // When probing, the format's presence is enough, and the image itself is not
            // requested.
            const QImage image = probe ? QImage() : qvariant_cast<QImage>(data->imageData());
            if (probe || !image.isNull())
                return {{{}, {}, {}, image}};
        } else if (imageMimeTypes().contains(format)) {
            const QByteArray bytes = probe ? QByteArray() : data->data(format);
            // Empty bytes in a listed format are skipped, and the next format is tried.
            if (probe || !bytes.isEmpty())
                return {{{}, bytes, format.section(QLatin1Char('/'), 1).toLatin1(), {}}};
        }
    }
    return sources;
}

QImage decode(const ImageSource &source)
{
    // A ready image is used first, then a file path, then the encoded data.
    if (!source.image.isNull())
        return source.image;
    if (!source.path.isEmpty())
        return ImageDecoding::fromFile(source.path);
    return ImageDecoding::fromData(source.data, source.format);
}

// Decodes the sources off the GUI thread, then adds those that decode, in order, to the view model.
void addImages(const QList<ImageSource> &sources, ChatViewModel &viewModel,
               const FilePickerHelper::NameSource &frontApplicationName)
{
    if (sources.isEmpty())
        return;
    // The limit is set up on the calling thread, before the worker starts decoding.
    ImageDecoding::ensureAllocationLimit();
    // The sources are captured by value, so the worker keeps its own list after the caller's list
    // is gone.
    QtConcurrent::run([sources] {
        QList<QImage> images;
        for (const ImageSource &source : sources) {
            QImage image = decode(source);
            if (image.isNull())
                qCInfo(lcFilePickerHelper) << "Skipped an item that is not a readable image";
            else
                images.append(std::move(image));
        }
        return images;
    }).then(&viewModel, [model = &viewModel, frontApplicationName](const QList<QImage> &images) {
        for (const QImage &image : images)
            model->attachments().addImage(image, FilePickerHelper::sourceName(frontApplicationName));
    });
}
}

FilePickerHelper::FilePickerHelper(ChatViewModel &viewModel, QWidget *parent, NameSource frontApplicationName)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_frontApplicationName(std::move(frontApplicationName))
{
    // The helper draws nothing and takes no clicks; it holds the picker and the selectPhoto
    // observer.
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    NotificationCenter::defaultCenter().addObserver(this, NotificationName::selectPhoto,
                                                    [this](const Notification &) { showFilePicker(); });
}

void FilePickerHelper::showFilePicker()
{
    // A second request brings the open picker forward instead of opening another.
    if (m_panel) {
        m_panel->raise();
        m_panel->activateWindow();
        return;
    }
    // The picker is parented to the top-level window only when the helper itself has a parent;
    // otherwise it is a window of its own.
    auto *panel = new QFileDialog(parentWidget() ? window() : nullptr);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::NonModal);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFiles);
    // The filter lists the glob patterns of every readable type, such as Images (*.png *.jpg …).
    panel->setNameFilter(QStringLiteral("Images (%1)").arg(imageFilePatterns().join(QLatin1Char(' '))));
    panel->setDirectory(startFolder());
    // filesSelected fires only on accept, with the chosen paths; cancelling adds nothing.
    connect(panel, &QFileDialog::filesSelected, this, &FilePickerHelper::addFiles);
    // The folder is remembered on every close, whether accepted or cancelled.
    connect(panel, &QFileDialog::finished, this, [panel] { lastFolder() = panel->directory().absolutePath(); });
    m_panel = panel;
    panel->show();
}

QFileDialog *FilePickerHelper::openPanel() const
{
    return m_panel;
}

void FilePickerHelper::addFiles(const QStringList &paths)
{
    QList<ImageSource> sources;
    for (const QString &path : paths)
        sources.append({path, {}, {}, {}});
    addImages(sources, m_viewModel, m_frontApplicationName);
}

bool FilePickerHelper::canHandleDrop(const QMimeData *data)
{
    // Probing reads only the URLs and format names, so nothing is fetched or decoded while
    // dragging.
    return !imageSources(data, true).isEmpty();
}

bool FilePickerHelper::handleImageDrop(const QMimeData *data, ChatViewModel &viewModel,
                                       NameSource frontApplicationName)
{
    const QList<ImageSource> sources = imageSources(data, false);
    addImages(sources, viewModel, frontApplicationName);
    // The result is true whenever sources were found, even if every one later fails to decode; the
    // images arrive asynchronously.
    return !sources.isEmpty();
}

QString FilePickerHelper::sourceName(const NameSource &frontApplicationName)
{
    // A supplied name source overrides the current front application; a nullopt or empty name
    // gives Unknown App.
    const std::optional<QString> name = frontApplicationName ? frontApplicationName() : FrontApplicationName::current();
    return name && !name->isEmpty() ? *name : QStringLiteral("Unknown App");
}

QStringList FilePickerHelper::imageFilePatterns()
{
    QStringList patterns;
    const QMimeDatabase database;
    for (const QString &name : imageMimeTypes()) {
        for (const QString &pattern : database.mimeTypeForName(name).globPatterns()) {
            // Several MIME types can share a glob pattern, so repeats are dropped, keeping the
            // order each pattern was first seen in.
            if (!patterns.contains(pattern))
                patterns.append(pattern);
        }
    }
    return patterns;
}
