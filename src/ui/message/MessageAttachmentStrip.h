#pragma once

#include "engine/Message.h"
#include "ui/message/AttachmentElement.h"

#include <QScrollArea>

#include <functional>

// The images and captured texts sent with a message, newest first, in a row that scrolls sideways
// without scroll bars. The cells come from a factory, so the chat window's own attachment cells
// can be used; without one, plain thumbnails and text excerpts are shown.
class MessageAttachmentStrip : public QScrollArea {
    Q_OBJECT
public:
    using CellFactory = std::function<QWidget *(const Message &, const AttachmentElement &, QWidget *parent)>;

    static constexpr int cellSide = 80;

    explicit MessageAttachmentStrip(QWidget *parent = nullptr);

    // Images then texts, each in list order, sorted newest first (stable).
    static QList<AttachmentElement> attachmentElements(const Message &message);
    static void setCellFactory(CellFactory factory);
    // The cell of the built-in factory; null when the element's index is outside its list.
    static QWidget *defaultCell(const Message &message, const AttachmentElement &element, QWidget *parent);

    void setMessage(const Message &message);
    QList<AttachmentElement> elements() const { return m_elements; }
    QList<QWidget *> cells() const { return m_cells; }

private:
    QList<AttachmentElement> m_elements;
    QList<QWidget *> m_cells;
};
