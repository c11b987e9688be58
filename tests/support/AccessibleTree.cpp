/*
 * Walks a window's accessible objects and lists what a screen reader would trip over. collect()
 * gathers every valid descendant depth first through childCount()/child(). faults() then checks
 * the root and all of those descendants for focusable objects with a blank name, and for names or
 * descriptions that contain a tag. Each finding is labelled by describe(), which names the nearest
 * widget up the QObject parent chain. For an interface with no QObject, describe() recurses into
 * its accessible parent instead.
 */
#include "support/AccessibleTree.h"

#include <QMetaEnum>
#include <QRegularExpression>
#include <QWidget>

namespace AccessibleTree {

namespace {

// Objects down to 65 levels below the root are listed. A call at depth 64 still appends its
// children, but their own calls return at once, which stops a cyclic or runaway tree.
constexpr int maximumDepth = 64;

void collect(QAccessibleInterface *iface, int depth, QList<QAccessibleInterface *> &into)
{
    if (!iface || !iface->isValid() || depth > maximumDepth)
        return;
    const int count = iface->childCount();
    for (int i = 0; i < count; ++i) {
        QAccessibleInterface *child = iface->child(i);
        // A null or invalid child is skipped together with everything beneath it.
        if (!child || !child->isValid())
            continue;
        into.append(child);
        collect(child, depth + 1, into);
    }
}

}

QList<QAccessibleInterface *> descendants(QAccessibleInterface *root)
{
    QList<QAccessibleInterface *> all;
    collect(root, 0, all);
    return all;
}

bool holdsMarkup(const QString &text)
{
    // Matches opening, closing and self-closing tags such as "<b>", "</ b>" and "<br/>". A letter
    // must follow "<" and a closing ">" must come, so "a < b" and "<3" do not match.
    static const QRegularExpression tag(QStringLiteral("<\\s*/?\\s*[A-Za-z][A-Za-z0-9]*(\\s[^<>]*)?/?>"));
    return tag.match(text).hasMatch();
}

QString describe(QAccessibleInterface *iface)
{
    QString where;
    // The first widget found up the chain supplies its class name, with "#objectName" added when
    // it has one.
    for (QObject *object = iface->object(); object; object = object->parent()) {
        if (object->isWidgetType()) {
            const QString name = object->objectName();
            where = QString::fromLatin1(object->metaObject()->className())
                    + (name.isEmpty() ? QString() : QStringLiteral("#") + name);
            break;
        }
    }
    // An interface with no QObject is described as "child of " plus its parent's description. That
    // recursion ends at an object that has a QObject, or with "?" when there is no parent.
    if (!iface->object()) {
        QAccessibleInterface *parent = iface->parent();
        where = QStringLiteral("child of ") + (parent ? describe(parent) : QStringLiteral("?"));
    }
    // valueToKey returns null for a role that has no enum key, and that role prints as "?".
    const char *role = QMetaEnum::fromType<QAccessible::Role>().valueToKey(iface->role());
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QString::fromLatin1(role ? role : "?"), iface->text(QAccessible::Name), where);
}

QStringList faults(QWidget *window)
{
    QStringList found;
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window);
    if (!root)
        return {QStringLiteral("no accessible interface for the window")};
    QList<QAccessibleInterface *> all = descendants(root);
    all.prepend(root);
    for (QAccessibleInterface *iface : std::as_const(all)) {
        const QString name = iface->text(QAccessible::Name);
        const QString description = iface->text(QAccessible::Description);
        // The name is trimmed first, so a name made only of whitespace counts as missing.
        if (iface->state().focusable && name.trimmed().isEmpty())
            found.append(QStringLiteral("focusable without a name: ") + describe(iface));
        if (holdsMarkup(name))
            found.append(QStringLiteral("name holds markup: ") + describe(iface));
        if (holdsMarkup(description))
            found.append(QStringLiteral("description holds markup: ") + describe(iface) + QStringLiteral(": ")
                         + description);
    }
    return found;
}

}
