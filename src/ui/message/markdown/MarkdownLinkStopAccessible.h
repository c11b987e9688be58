#pragma once

#include <QAccessibleWidget>

class MarkdownLinkStop;

// What a screen reader sees of a link in a rendered message: a link named by its words, described by its
// address, with a press action that opens it as Return does.
class MarkdownLinkStopAccessible : public QAccessibleWidget {
public:
    explicit MarkdownLinkStopAccessible(MarkdownLinkStop *stop);

    static QAccessibleInterface *factory(const QString &className, QObject *object);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    MarkdownLinkStop *stop() const;
};
