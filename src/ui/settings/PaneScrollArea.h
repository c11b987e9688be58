#pragma once

#include <QScrollArea>

// The vertical scroll area of a settings pane: frameless, transparent, its content as wide as the pane.
class PaneScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit PaneScrollArea(QWidget *content, QWidget *parent = nullptr);
};
