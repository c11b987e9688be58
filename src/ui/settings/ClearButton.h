#pragma once

#include "ui/design/IconButton.h"

// The small "x" inside a text entry that empties it; its owner connects clicked() to the clearing.
class ClearButton : public IconButton {
    Q_OBJECT
public:
    explicit ClearButton(QWidget *parent = nullptr);
};
