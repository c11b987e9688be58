#pragma once

#include "ui/design/ConditionalMaterialView.h"

class IconButton;
class StyledLabel;

// One model collected in the add-provider sheet, with a button that takes it off the list. The row
// reports the pointer entering and leaving the button; the colour of the button follows the hover
// state its creator passes back.
class ModelRemoveRow : public ConditionalMaterialView {
    Q_OBJECT
public:
    explicit ModelRemoveRow(const QString &model, QWidget *parent = nullptr);

    QString model() const { return m_model; }
    bool isHovered() const { return m_hovered; }
    void setHovered(bool hovered);
    IconButton *removeButton() const { return m_remove; }

Q_SIGNALS:
    void removeRequested();
    // The pointer entered (true) or left (false) the remove button.
    void removeHoveredChanged(bool hovered);

private:
    QString m_model;
    bool m_hovered = false;
    IconButton *m_remove;
};
