#pragma once

#include "engine/Message.h"
#include "ui/message/AttachmentElement.h"

#include <QScrollArea>

// The images and captured texts sent with a message, newest first, in a row that scrolls sideways
// without scroll bars. Each is shown by the same tile as a pending attachment in the input bar, without
// its remove button.
class MessageAttachmentStrip : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int cellSide = 80;

    explicit MessageAttachmentStrip(QWidget *parent = nullptr);

    // Images then texts, each in list order, sorted newest first (stable).
    static QList<AttachmentElement> attachmentElements(const Message &message);
    // The tile of one element; null when the element's index is outside its list.
    static QWidget *cellFor(const Message &message, const AttachmentElement &element, QWidget *parent);

    void setMessage(const Message &message);
    QList<AttachmentElement> elements() const { return m_elements; }
    QList<QWidget *> cells() const { return m_cells; }

private:
    QList<AttachmentElement> m_elements;
    QList<QWidget *> m_cells;
};
