#pragma once

#include <QAccessibleWidget>

class ProviderCard;

// What a screen reader sees of a provider card: an item of the providers list named after the provider,
// selected while it is the active provider.
class ProviderCardAccessible : public QAccessibleWidget {
public:
    explicit ProviderCardAccessible(ProviderCard *card);

    static QAccessibleInterface *factory(const QString &className, QObject *object);

    QAccessible::State state() const override;

private:
    ProviderCard *card() const;
};
