/*
 * Builds a provider store over a settings file in a temporary folder, with helpers that tests use
 * around it: adding providers with keys, reading keys back from the keyring, reading the settings
 * file as bytes, making providers from templates, and reading or typing into widgets.
 */
#include "support/ProviderStoreFixture.h"

#include "engine/KeychainHelper.h"
#include "engine/ProviderTemplate.h"

#include "ui/design/ElidedLabel.h"
#include "ui/settings/StyledLabel.h"
#include "ui/settings/TextInputField.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>

// Members are built in declaration order: dir exists before defaults takes a path in it, and
// defaults and service exist before store is given them.
ProviderStoreFixture::ProviderStoreFixture()
    : defaults(dir.filePath(QStringLiteral("Kivo.conf")))
    , store(defaults, &service)
{
}

Provider ProviderStoreFixture::add(const QString &name, const QString &baseURL, const QStringList &models,
                                   const std::optional<QString> &selectedModel, bool isCustom, const QString &key)
{
    // Each call makes a new UUID, so adding the same name twice gives two separate providers.
    const Provider provider{QUuid::createUuid(), name, baseURL, isCustom, models, selectedModel};
    store.addProvider(provider, key);
    return provider;
}

std::optional<QString> ProviderStoreFixture::storedKey(const QUuid &id)
{
    try {
        // Any KeychainError reads as no key, the same as an entry that is not there.
        return KeychainHelper::read(ProviderConfigurationManager::accountName(id));
    } catch (const KeychainError &) {
        return std::nullopt;
    }
}

QByteArray ProviderStoreFixture::settingsFile()
{
    // Syncs first so that the file reflects what defaults holds before it is read.
    defaults.sync();
    QFile file(defaults.fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Provider ProviderStoreFixture::templateNamed(const QString &name)
{
    const ProviderTemplate *preset = ProviderTemplate::named(name);
    return preset ? preset->makeProvider(name) : Provider();
}

QStringList ProviderStoreFixture::shownTexts(const QWidget *widget)
{
    QStringList texts;
    // findChildren searches the whole tree, not only direct children, and isVisibleTo judges
    // visibility relative to widget, so it works even when widget itself is not on screen.
    for (const QWidget *child : widget->findChildren<QWidget *>()) {
        if (!child->isVisibleTo(widget))
            continue;
        if (const auto *label = qobject_cast<const StyledLabel *>(child))
            texts.append(label->text());
        else if (const auto *elided = qobject_cast<const ElidedLabel *>(child))
            texts.append(elided->text());
    }
    return texts;
}

void ProviderStoreFixture::type(TextInputField *field, const QString &text)
{
    // Clearing first makes the key clicks replace the text rather than add to it; key clicks go
    // through key events as a user's typing would.
    field->lineEdit()->clear();
    QTest::keyClicks(field->lineEdit(), text);
}
