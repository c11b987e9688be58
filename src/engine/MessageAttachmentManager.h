#pragma once

#include "engine/CapturedText.h"
#include "engine/ImageAttachment.h"
#include "engine/Message.h"
#include "engine/PreviewElement.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

class FrontApplication;

// The attachments pending for the next user message: images and captured texts. Main thread only.
class MessageAttachmentManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<ImageAttachment> selectedImageAttachments READ selectedImageAttachments NOTIFY
                   selectedImageAttachmentsChanged)
    Q_PROPERTY(QList<CapturedText> selectedTexts READ selectedTexts NOTIFY selectedTextsChanged)
public:
    using Clock = std::function<QDateTime()>;

    // frontApplication names the desktop's active application while another application is in front.
    explicit MessageAttachmentManager(FrontApplication &frontApplication, Clock clock = {},
                                      QObject *parent = nullptr);
    // Uses the desktop's front application and the system clock.
    explicit MessageAttachmentManager(QObject *parent = nullptr);

    QList<ImageAttachment> selectedImageAttachments() const { return m_images; }
    QList<CapturedText> selectedTexts() const { return m_texts; }
    // True while an image or a text is pending.
    bool hasPending() const { return !m_images.isEmpty() || !m_texts.isEmpty(); }

    // Appends the image as JPEG, stamped now with the front application's identifier.
    // An image that cannot be encoded is not attached: returns false.
    bool addImage(const QImage &image, const QString &sourceApp);
    // Positions outside the list are ignored.
    void removeImage(qsizetype index);
    void addText(const CapturedText &text);
    void removeText(qsizetype index);
    void clearAll();

    // The pending attachments as a sent message carries them, with new identifiers.
    QList<MessageImage> messageImages() const;
    QList<MessageText> messageTexts() const;
    // Replaces the pending attachments with the message's images and texts.
    void restore(const Message &message);

    // The attachment strip, newest first; images before texts at equal times.
    QList<PreviewElement> previewElements() const;

    // Kivo's own identifier while one of its windows is active, else the front application's.
    std::optional<QString> frontApplicationIdentifier() const;

Q_SIGNALS:
    void selectedImageAttachmentsChanged();
    void selectedTextsChanged();

private:
    void setImages(const QList<ImageAttachment> &images);
    void setTexts(const QList<CapturedText> &texts);

    FrontApplication &m_frontApplication;
    Clock m_clock;
    QList<ImageAttachment> m_images;
    QList<CapturedText> m_texts;
};
