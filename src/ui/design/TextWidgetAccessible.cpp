/*
 * Exposes a self-painted widget's text through the accessibility text interface, read from the
 * text function on every call, and reports edits as insert, remove or update events. Name,
 * description and value come from the functions given, falling back to the widget interface.
 * Selection, cursor and geometry queries report none.
 */
#include "ui/design/TextWidgetAccessible.h"

#include <QWidget>

#include <algorithm>

TextWidgetAccessible::TextWidgetAccessible(QWidget *widget, QAccessible::Role role, TextSource text, TextSource name,
                                           TextSource description)
    : QAccessibleWidget(widget, role)
    , m_text(std::move(text))
    , m_name(std::move(name))
    , m_description(std::move(description))
{
}

void TextWidgetAccessible::textChanged(QObject *object, const QString &before, const QString &after)
{
    // Nothing is sent when the text is unchanged or no assistive client is listening.
    if (before == after || !QAccessible::isActive())
        return;
    qsizetype common = 0;
    const qsizetype limit = std::min(before.size(), after.size());
    // common ends as the length of the shared prefix: "Hello" to "Hello wo" gives 5, and an insert
    // of " wo" at 5.
    while (common < limit && before[common] == after[common])
        ++common;
    // Not between the two halves of a surrogate pair.
    if (common > 0 && before[common - 1].isHighSurrogate())
        --common;
    const int at = int(common);
    // When the prefix is all of before, text only came at the end; when it is all of after, text
    // only went from the end; otherwise the two differing tails are swapped.
    if (common == before.size()) {
        QAccessibleTextInsertEvent inserted(object, at, after.mid(common));
        QAccessible::updateAccessibility(&inserted);
    } else if (common == after.size()) {
        QAccessibleTextRemoveEvent removed(object, at, before.mid(common));
        QAccessible::updateAccessibility(&removed);
    } else {
        QAccessibleTextUpdateEvent replaced(object, at, before.mid(common), after.mid(common));
        QAccessible::updateAccessibility(&replaced);
    }
}

void *TextWidgetAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The text interface is this object itself; any other interface type goes to the widget base.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString TextWidgetAccessible::currentText() const
{
    // Empty text when the widget is gone or no text function was given.
    return widget() && m_text ? m_text() : QString();
}

QString TextWidgetAccessible::text(QAccessible::Text type) const
{
    if (!widget())
        return {};
    switch (type) {
    case QAccessible::Name:
        if (m_name)
            return m_name();
        break;
    case QAccessible::Description:
        if (m_description)
            return m_description();
        break;
    case QAccessible::Value:
        return currentText();
    default:
        break;
    }
    // Name and description without a function, and every other text type, fall back to the
    // widget's own.
    return QAccessibleWidget::text(type);
}

void TextWidgetAccessible::selection(int, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
}

int TextWidgetAccessible::selectionCount() const
{
    return 0;
}

void TextWidgetAccessible::addSelection(int, int) {}

void TextWidgetAccessible::removeSelection(int) {}

void TextWidgetAccessible::setSelection(int, int, int) {}

int TextWidgetAccessible::cursorPosition() const
{
    return 0;
}

void TextWidgetAccessible::setCursorPosition(int) {}

QString TextWidgetAccessible::text(int startOffset, int endOffset) const
{
    const QString all = currentText();
    // -1 as the end means "to the end of the text", as AT-SPI asks.
    const qsizetype end = endOffset < 0 ? all.size() : std::min<qsizetype>(endOffset, all.size());
    // Both offsets are clamped into the text. With 10 characters, (-3, 50) gives 0 to 10, and (8,
    // 4) gives empty text.
    const qsizetype start = std::clamp<qsizetype>(startOffset, 0, end);
    return all.mid(start, end - start);
}

int TextWidgetAccessible::characterCount() const
{
    return int(currentText().size());
}

QRect TextWidgetAccessible::characterRect(int) const
{
    return {};
}

int TextWidgetAccessible::offsetAtPoint(const QPoint &) const
{
    return -1;
}

void TextWidgetAccessible::scrollToSubstring(int, int) {}

QString TextWidgetAccessible::attributes(int, int *startOffset, int *endOffset) const
{
    // One run without attributes of its own covers the whole text.
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}
