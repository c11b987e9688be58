#pragma once

#include <QAccessibleWidget>

class CodeBlockView;

// What assistive technologies see of a code block: its parts, made for them when the block was given its code
// without them (off screen when its answer came) and a reader asks what the block holds.
class CodeBlockViewAccessible : public QAccessibleWidget {
public:
    explicit CodeBlockViewAccessible(CodeBlockView *block);

    static QAccessibleInterface *factory(const QString &className, QObject *object);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;

private:
    // Makes the block's parts if a reader listens and they are not made.
    void ensureParts() const;
};
