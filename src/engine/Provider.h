#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// A configured chat-completion service. Its API key lives in the keyring, not here.
struct Provider {
    QUuid id;
    QString name;
    QString baseURL;
    bool isCustom = false;
    QStringList models;
    std::optional<QString> selectedModel;

    bool operator==(const Provider &other) const = default;

    // Trims, then deletes every character outside [a-zA-Z0-9 ._-].
    static QString sanitizedName(const QString &name);

    // The stored form: a compact JSON array. Decoding fails as a whole on any bad element.
    static QByteArray encodeList(const QList<Provider> &providers);
    static std::optional<QList<Provider>> decodeList(const QByteArray &json, QString *error = nullptr);
};
