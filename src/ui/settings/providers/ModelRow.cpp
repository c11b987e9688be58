/*
 * Shows one model as a focusable rounded panel with a selection mark, the name and a trash button,
 * and turns clicks, keys and menu choices into selectRequested or removeRequested. The row never
 * changes its own selection or removability: its owner calls setSelected and setRemovable.
 * refresh() then redraws the mark, the name colour, the fill and the focus outline from those
 * flags and the focus state.
 */
#include "ui/settings/providers/ModelRow.h"

#include "ui/design/Clipboard.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/IconButton.h"
#include "ui/design/MenuOpener.h"
#include "ui/design/SystemImage.h"
#include "ui/settings/ActionsMenu.h"
#include "ui/settings/StyledLabel.h"
#include "ui/settings/TextStyle.h"
#include "ui/settings/providers/ModelRowAccessible.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>

#include <utility>

ModelRow::ModelRow(const QString &model, QWidget *parent)
    : RoundedPanel(6, parent)
    , m_model(model)
    , m_mark(new SystemImage(QStringLiteral("circle"), 12))
    , m_name(new StyledLabel(model, TextStyle::callout()))
    , m_remove(new IconButton(QStringLiteral("trash"), 10))
{
    // The accessibility factory is installed once per process, by the first row built;
    // std::exchange returns the old false only that first time.
    static bool accessible = false;
    if (!std::exchange(accessible, true))
        QAccessible::installFactory(ModelRowAccessible::factory);
    m_mark->setOpacity(0.7);
    // Ignored horizontally so a long name does not widen the row.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_remove->setSymbolOpacity(0.7);
    m_remove->setColors(DesignSystem::Colors::secondary, DesignSystem::Colors::destructive);
    m_remove->setFixedSize(16, 16);
    m_remove->setAccessibleName(QStringLiteral("Delete Model"));
    // Stays hidden until setRemovable(true) shows it.
    m_remove->hide();
    connect(m_remove, &QAbstractButton::clicked, this, &ModelRow::removeRequested);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(int(DesignSystem::Spacing::small));
    layout->addWidget(m_mark);
    layout->addWidget(m_name, 1);
    layout->addWidget(m_remove);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(model);
    refresh();
}

void ModelRow::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    // Redrawn before the event is sent, so the row already matches when a screen reader asks.
    refresh();
    // Tells screen readers that the checked state changed; ModelRowAccessible::state() supplies
    // the new value.
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void ModelRow::setRemovable(bool removable)
{
    m_removable = removable;
    m_remove->setVisible(removable);
}

QMenu *ModelRow::makeContextMenu()
{
    auto *menu = new ActionsMenu(this);
    if (!m_selected)
        menu->addAction(QStringLiteral("Select Model"), this, &ModelRow::selectRequested);
    menu->addAction(QStringLiteral("Copy Model Name"), this, [this] { Clipboard::copyText(m_model); });
    if (m_removable)
        connect(menu->addDestructiveAction(QStringLiteral("Delete Model")), &QAction::triggered, this, [this] {
            // Checked again when the action fires, because removability may have been turned off
            // while the menu was open.
            if (m_removable)
                Q_EMIT removeRequested();
        });
    return menu;
}

void ModelRow::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press makes the release come to this row, and the release is where selection
    // happens.
    event->accept();
}

void ModelRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Selects only if the release is still inside the row, so dragging off before letting go
    // cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT selectRequested();
}

void ModelRow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT selectRequested();
        return;
    }
    RoundedPanel::keyPressEvent(event);
}

void ModelRow::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = makeContextMenu();
    // The menu deletes itself once it is closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    MenuOpener::popup(menu, event->globalPos(), MenuOpener::openedBy(event));
}

void ModelRow::focusInEvent(QFocusEvent *event)
{
    RoundedPanel::focusInEvent(event);
    // Focus in and focus out both redraw the outline.
    refresh();
}

void ModelRow::focusOutEvent(QFocusEvent *event)
{
    RoundedPanel::focusOutEvent(event);
    refresh();
}

void ModelRow::refresh()
{
    // The outline shows where the keyboard is.
    setStroke(hasFocus() ? DesignSystem::Colors::accent.opacity(0.8) : DesignSystem::Colors::clear, 1.5);
    m_mark->setName(m_selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"));
    m_mark->setColor(m_selected ? DesignSystem::Colors::accent : DesignSystem::Colors::secondary);
    m_name->setColor(m_selected ? DesignSystem::Colors::primary : DesignSystem::Colors::secondary);
    setFill(m_selected ? DesignSystem::Colors::accent.opacity(0.3) : DesignSystem::Colors::clear);
}
