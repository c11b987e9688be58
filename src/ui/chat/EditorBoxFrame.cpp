/*
 * Paints the editor box's rounded backdrop with a faint gray fill and a slightly stronger gray
 * outline, at the shared corner radius.
 */
#include "ui/chat/EditorBoxFrame.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/RoundedBox.h"

#include <QPainter>

EditorBoxFrame::EditorBoxFrame(QWidget *parent)
    : QWidget(parent)
{
}

void EditorBoxFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    RoundedBox::paint(painter, rect(), cornerRadius, DesignSystem::Colors::gray.opacity(0.1).resolve(),
                      DesignSystem::Colors::gray.opacity(0.2).resolve());
}
