/*
 * Gives code blocks an accessibility interface that makes their parts on demand. CodeBlockView
 * installs factory(), which answers only for CodeBlockView objects; childCount() and child() build
 * the parts before Qt lists the widget's children.
 */
#include "ui/message/markdown/CodeBlockViewAccessible.h"

#include "ui/message/markdown/CodeBlockView.h"

CodeBlockViewAccessible::CodeBlockViewAccessible(CodeBlockView *block)
    : QAccessibleWidget(block)
{
}

QAccessibleInterface *CodeBlockViewAccessible::factory(const QString &className, QObject *object)
{
    // Returning null leaves other classes to other factories and Qt's own interfaces.
    if (className != QLatin1String(CodeBlockView::staticMetaObject.className()))
        return nullptr;
    auto *block = qobject_cast<CodeBlockView *>(object);
    return block ? new CodeBlockViewAccessible(block) : nullptr;
}

void CodeBlockViewAccessible::ensureParts() const
{
    // Qt makes interfaces whether or not anyone listens; only a reader's questions make the parts.
    auto *block = static_cast<CodeBlockView *>(widget());
    if (!block->isBuilt() && QAccessible::isActive())
        block->ensureBuilt();
}

int CodeBlockViewAccessible::childCount() const
{
    ensureParts();
    return QAccessibleWidget::childCount();
}

QAccessibleInterface *CodeBlockViewAccessible::child(int index) const
{
    ensureParts();
    return QAccessibleWidget::child(index);
}
