#pragma once

#include "ui/settings/RoundedPanel.h"

#include <functional>

class IconButton;
class QMenu;
class StyledLabel;
class SystemImage;

// One model of a configured provider inside its expanded card: a check mark for the selected model,
// the name, and a trash button when the model can be removed. A click selects the model; the context
// menu selects it, copies its name or removes it.
class ModelRow : public RoundedPanel {
    Q_OBJECT
public:
    explicit ModelRow(const QString &model, QWidget *parent = nullptr);

    QString model() const { return m_model; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    void setOnSelect(std::function<void()> action) { m_onSelect = std::move(action); }
    // An empty action: no removal offered.
    void setOnRemove(std::function<void()> action);
    bool canRemove() const { return bool(m_onRemove); }
    IconButton *removeButton() const { return m_remove; }

    // The context menu as it would open now; the caller owns it.
    QMenu *makeContextMenu();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void select();
    void refresh();

    QString m_model;
    bool m_selected = false;
    std::function<void()> m_onSelect;
    std::function<void()> m_onRemove;
    SystemImage *m_mark;
    StyledLabel *m_name;
    IconButton *m_remove;
};
