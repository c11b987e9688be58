#pragma once

#include <QAccessibleWidget>

#include <functional>

// What assistive technologies see of a widget that paints its own text: the text, read-only, through the
// text interface and as the value, with the name and description the widget's functions give (its
// accessible name and description when none are given). Offsets are in UTF-16 code units of the text.
class TextWidgetAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    using TextSource = std::function<QString()>;

    TextWidgetAccessible(QWidget *widget, QAccessible::Role role, TextSource text, TextSource name = {},
                         TextSource description = {});

    // Tells assistive technologies that the text of object went from before to after: only the part after
    // what the two share from the start is removed and inserted (text streaming in is told as inserted at
    // its end, not as the whole text replaced).
    static void textChanged(QObject *object, const QString &before, const QString &after);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text type) const override;

    // Text interface: the whole text, without selection or cursor.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    QString currentText() const;

    TextSource m_text;
    TextSource m_name;
    TextSource m_description;
};
