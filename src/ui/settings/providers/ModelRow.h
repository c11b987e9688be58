#pragma once

#include "ui/settings/RoundedPanel.h"

class IconButton;
class QMenu;
class StyledLabel;
class SystemImage;

// One model of a configured provider inside its expanded card: a check mark for the selected model,
// the name, and a trash button when the model can be removed. A click asks for the model to be selected;
// the context menu asks for it to be selected or removed, or copies its name. Screen readers hear the
// rows of a card as radio buttons, the selected model's checked.
class ModelRow : public RoundedPanel {
    Q_OBJECT
public:
    explicit ModelRow(const QString &model, QWidget *parent = nullptr);

    QString model() const { return m_model; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // Whether removal is offered (the trash button and the menu's "Delete Model").
    void setRemovable(bool removable);
    // Test seam: the last model of a provider cannot be removed.
    bool canRemove() const { return m_removable; }
    IconButton *removeButton() const { return m_remove; }

    // The context menu as it would open now; the caller owns it.
    QMenu *makeContextMenu();

Q_SIGNALS:
    // A click, Space or Return on the row, or "Select Model" in its menu.
    void selectRequested();
    // The trash button or "Delete Model", while the row is removable.
    void removeRequested();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void refresh();

    QString m_model;
    bool m_selected = false;
    bool m_removable = false;
    SystemImage *m_mark;
    StyledLabel *m_name;
    IconButton *m_remove;
};
