#pragma once

#include <QMenu>

// The options and context menu of a settings row or card. An action added as destructive (such as
// "Delete") is drawn in the destructive colour, so it stands apart from the harmless choices.
class ActionsMenu : public QMenu {
    Q_OBJECT
public:
    explicit ActionsMenu(QWidget *parent = nullptr);

    QAction *addDestructiveAction(const QString &text);
    static bool isDestructive(const QAction *action);

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;
};
