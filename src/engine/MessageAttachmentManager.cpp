/*
 * Holds the images and captured texts waiting to go with the next user message, and converts them
 * to and from the forms a Message stores. Every change edits a copy of the list and commits it
 * through setImages or setTexts, which compare it with the current list so that the change signals
 * fire only when the lists compare unequal. Images are encoded to JPEG on arrival and stamped from
 * the injected clock. They also carry the front application's identifier. previewElements merges
 * both lists by time for display.
 */
#include "engine/MessageAttachmentManager.h"

#include "platform/AppIdentity.h"
#include "engine/ImageHelpers.h"
#include "platform/Log.h"
#include "platform/FrontApplication.h"

#include <QGuiApplication>

#include <algorithm>

KIVO_LOGGING_CATEGORY(lcMessageAttachmentManager, MessageAttachmentManager)

namespace {
template <typename T>
bool removeAt(QList<T> &list, qsizetype index)
{
    // For a list of 3, index 3 or -1 returns false, so the caller skips both the write and the
    // signal.
    if (index < 0 || index >= list.size())
        return false;
    list.removeAt(index);
    return true;
}
}

MessageAttachmentManager::MessageAttachmentManager(FrontApplication &frontApplication, Clock clock, QObject *parent)
    : QObject(parent),
      m_frontApplication(frontApplication),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
}

MessageAttachmentManager::MessageAttachmentManager(QObject *parent)
    : MessageAttachmentManager(FrontApplication::system(), {}, parent)
{
}

bool MessageAttachmentManager::addImage(const QImage &image, const QString &sourceApp)
{
    const std::optional<QString> bundleIdentifier = frontApplicationIdentifier();
    const QDateTime timestamp = m_clock();
    const std::optional<QByteArray> jpeg = ImageHelpers::jpegData(image, ImageHelpers::attachmentCompressionFactor);
    if (!jpeg || jpeg->isEmpty()) {
        qCWarning(lcMessageAttachmentManager) << "Image not attached: it cannot be encoded as JPEG"
                                              << image.size() << image.format();
        return false;
    }
    // Edits a copy and commits it through setImages, the single place that stores images and emits
    // their change signal.
    QList<ImageAttachment> images = m_images;
    images.append({QUuid::createUuid(), *jpeg, sourceApp, bundleIdentifier, timestamp});
    setImages(images);
    return true;
}

void MessageAttachmentManager::removeImage(qsizetype index)
{
    QList<ImageAttachment> images = m_images;
    if (removeAt(images, index))
        setImages(images);
}

void MessageAttachmentManager::addText(const CapturedText &text)
{
    QList<CapturedText> texts = m_texts;
    texts.append(text);
    setTexts(texts);
}

void MessageAttachmentManager::removeText(qsizetype index)
{
    QList<CapturedText> texts = m_texts;
    if (removeAt(texts, index))
        setTexts(texts);
}

void MessageAttachmentManager::clearAll()
{
    setImages({});
    setTexts({});
}

QList<MessageImage> MessageAttachmentManager::messageImages() const
{
    QList<MessageImage> result;
    // Each call mints fresh identifiers, so two calls give lists that compare unequal, because
    // MessageImage equality is by identifier.
    for (const ImageAttachment &a : m_images)
        result.append({QUuid::createUuid(), a.imageData, a.sourceApp, a.bundleIdentifier, a.timestamp});
    return result;
}

QList<MessageText> MessageAttachmentManager::messageTexts() const
{
    QList<MessageText> result;
    for (const CapturedText &t : m_texts)
        result.append({QUuid::createUuid(), t.text, t.sourceApp, t.bundleIdentifier, t.timestamp});
    return result;
}

void MessageAttachmentManager::restore(const Message &message)
{
    QList<ImageAttachment> images;
    for (const MessageImage &i : message.images)
        images.append({QUuid::createUuid(), i.imageData, i.sourceApp, i.bundleIdentifier, i.timestamp});
    QList<CapturedText> texts;
    for (const MessageText &t : message.texts)
        texts.append({t.text, t.sourceApp, t.bundleIdentifier, t.timestamp});
    setImages(images);
    setTexts(texts);
}

QList<PreviewElement> MessageAttachmentManager::previewElements() const
{
    QList<PreviewElement> elements;
    // The stored index is a position in m_images or m_texts, so an element points at the right
    // attachment only until the lists change.
    for (qsizetype i = 0; i < m_images.size(); ++i)
        elements.append({QUuid::createUuid(), PreviewElementType::Image, i, m_images[i].timestamp});
    for (qsizetype i = 0; i < m_texts.size(); ++i)
        elements.append({QUuid::createUuid(), PreviewElementType::Text, i, m_texts[i].timestamp});
    // stable_sort keeps the append order for ties, so an image and a text stamped with the same
    // moment come out as Image 0, then Text 0.
    std::stable_sort(elements.begin(), elements.end(),
                     [](const PreviewElement &a, const PreviewElement &b) { return a.timestamp > b.timestamp; });
    return elements;
}

std::optional<QString> MessageAttachmentManager::frontApplicationIdentifier() const
{
    // qobject_cast keeps focusWindow from being asked of a non-GUI application instance. A focused
    // window of this process means the application itself is in front.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && QGuiApplication::focusWindow())
        return AppIdentity::bundleIdentifier;
    return m_frontApplication.identifier();
}

void MessageAttachmentManager::setImages(const QList<ImageAttachment> &images)
{
    if (images == m_images)
        return;
    m_images = images;
    Q_EMIT selectedImageAttachmentsChanged();
}

void MessageAttachmentManager::setTexts(const QList<CapturedText> &texts)
{
    if (texts == m_texts)
        return;
    m_texts = texts;
    Q_EMIT selectedTextsChanged();
}
