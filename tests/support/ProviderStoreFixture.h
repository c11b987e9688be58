#pragma once

#include "engine/OpenAIService.h"
#include "engine/ProviderConfigurationManager.h"
#include "engine/UserDefaults.h"

#include <QTemporaryDir>

#include <optional>

class QMessageBox;
class QWidget;
class TextInputField;

// A provider store over its own settings file, reconfiguring its own chat service (never the shared
// one). Stores keys in the keyring: tests that add providers need the keyring environment.
struct ProviderStoreFixture {
    ProviderStoreFixture();

    // A provider added to the store with key.
    Provider add(const QString &name, const QString &baseURL, const QStringList &models,
                 const std::optional<QString> &selectedModel, bool isCustom, const QString &key = QStringLiteral("k"));
    // The key stored under the provider's account; nothing when there is none.
    static std::optional<QString> storedKey(const QUuid &id);
    // The settings file as written to disk.
    QByteArray settingsFile();

    // A provider made from the template of this name (an empty one when there is none).
    static Provider templateNamed(const QString &name);
    // The texts of the labels that widget shows, in the order they were made.
    static QStringList shownTexts(const QWidget *widget);
    // Replaces the field's text by typing text.
    static void type(TextInputField *field, const QString &text);

    QTemporaryDir dir;
    UserDefaults defaults;
    OpenAIService service;
    ProviderConfigurationManager store;
};
