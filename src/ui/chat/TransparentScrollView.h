#pragma once

#include <QScrollArea>

// The vertical scroll container of the conversation: no background of its own, so the window's backdrop
// shows through, and a scroll bar that floats over the content. The content takes the full width.
class TransparentScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit TransparentScrollView(QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return widget(); }
};
