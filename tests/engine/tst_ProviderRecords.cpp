/*
 * Checks provider records and their built-in templates: the fixed template table with its lookups
 * by name and by base URL, the cleaning of typed names, field-by-field equality, and the compact
 * JSON list format with its strict reader. One data table checks the templates row by row, and
 * each row also proves that makeProvider copies a template into a new record. The codec tests
 * build JSON by hand around one known-good element, so each failing case differs from a valid
 * record in a single field or in its place in the list.
 */
#include "engine/Provider.h"
#include "engine/ProviderTemplate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrl>

namespace {
// Builds a provider with a new random identifier, a fixed base URL, isCustom set and the two
// models a and b; callers vary only the name and the optional selected model.
Provider sample(const QString &name, std::optional<QString> selected)
{
    return Provider{QUuid::createUuid(), name, QStringLiteral("https://example.com/v1"), true,
                    {QStringLiteral("a"), QStringLiteral("b")}, selected};
}

// Parses the bytes as a JSON array and returns its first element as an object; it is used only on
// encodeList output, which is expected to hold at least one record.
QJsonObject firstObject(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).array().at(0).toObject();
}

// A valid record with an upper-case identifier and no selectedModel key; the codec tests splice
// extra fields in before its closing brace, or pair it with a bad element to show which part of a
// list fails.
const QByteArray goodElement =
    R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"Good","baseURL":"https://x/v1","isCustom":false,"models":["m"]})";
}

class ProviderRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The one table of templates: each record with its base URL, models, pages and whether it needs a key.
    void templates_data()
    {
        // Rows follow the order of ProviderTemplate::all(), so index both selects the template and
        // checks that names() lists the templates in that same order.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("models");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("needsKey");
        // selected is the template's defaultModel and is one of its models; needsKey is false only
        // in the last row, which is also the only http scheme.
        QTest::newRow("OpenAI") << 0 << "OpenAI" << "https" << "/v1"
                                << QStringList{"gpt-4o", "gpt-4o-mini", "gpt-4.1", "o4-mini"} << "gpt-4o-mini" << true;
        QTest::newRow("Anthropic") << 1 << "Anthropic" << "https" << "/v1"
                                   << QStringList{"claude-haiku-4-5", "claude-sonnet-4-6", "claude-opus-4-8"}
                                   << "claude-haiku-4-5" << true;
        // These two paths end in a slash and the others do not; lookup by base URL is an exact
        // string match, so the trailing slash is part of each template's identity.
        QTest::newRow("Gemini") << 2 << "Google Gemini" << "https" << "/v1beta/openai/"
                                << QStringList{"gemini-3.5-flash", "gemini-3.1-flash-lite", "gemini-3.1-pro-preview"}
                                << "gemini-3.5-flash" << true;
        QTest::newRow("OpenRouter") << 3 << "OpenRouter" << "https" << "/api/v1/"
                                    << QStringList{"google/gemma-3-27b-it:free", "qwen/qwen3-32b:free"}
                                    << "google/gemma-3-27b-it:free" << true;
        QTest::newRow("Ollama") << 4 << "Ollama" << "http" << "/v1" << QStringList{"gemma3", "llama3.2"} << "gemma3"
                                << false;
    }

    void templates()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(QString, scheme);
        QFETCH(QString, path);
        QFETCH(QStringList, models);
        QFETCH(QString, selected);
        QFETCH(bool, needsKey);
        // The count is checked in every row, so adding or removing a template fails even when the
        // listed rows still match.
        QCOMPARE(ProviderTemplate::all().size(), 5);
        QCOMPARE(ProviderTemplate::names().at(index), name);
        const ProviderTemplate &preset = ProviderTemplate::all().at(index);
        // named and withBaseURL return pointers into the same table, so comparing addresses proves
        // they find this very entry and not an equal copy.
        QCOMPARE(ProviderTemplate::named(name), &preset);
        QCOMPARE(ProviderTemplate::withBaseURL(preset.baseURL), &preset);
        QCOMPARE(preset.name, name);
        QCOMPARE(preset.models, models);
        QCOMPARE(preset.defaultModel, selected);
        // StrictMode rejects malformed addresses instead of repairing them, and comparing toString
        // with the stored text afterwards proves the address needs no normalising, such as an
        // added or dropped slash.
        const QUrl url(preset.baseURL, QUrl::StrictMode);
        QVERIFY(url.isValid());
        QCOMPARE(url.scheme(), scheme);
        QVERIFY(!url.host().isEmpty());
        QCOMPARE(url.path(), path);
        QCOMPARE(url.toString(), preset.baseURL);
        // A hosted service has both pages, over https, and hands out keys; a local server has neither.
        QCOMPARE(preset.needsKey, needsKey);
        // An empty page compares as a null string, so a template that needs a key must have two
        // non-empty https pages, and any other template must have both pages empty.
        for (const QUrl &page : {preset.modelsPage, preset.keyPage})
            QCOMPARE(page.isEmpty() ? QString() : page.scheme(), needsKey ? QStringLiteral("https") : QString());
        // Hosted templates must point to two different pages; for the local one both pages are
        // empty and therefore equal, which the second operand allows.
        QVERIFY(preset.modelsPage != preset.keyPage || !needsKey);

        // A provider made from it takes everything but its name, with an identifier of its own.
        const Provider made = preset.makeProvider(QStringLiteral("Mine"));
        QCOMPARE(made.name, QStringLiteral("Mine"));
        QCOMPARE(made.baseURL, preset.baseURL);
        QVERIFY(!made.isCustom);
        QCOMPARE(made.models, models);
        QCOMPARE(made.selectedModel, selected);
        QVERIFY(!made.id.isNull());
        // Each call creates a new identifier, so two providers made from the same template never
        // share one, even when their names are equal.
        QVERIFY(made.id != preset.makeProvider(name).id);
    }

    void templatesAreFoundByExactNameAndBaseURL()
    {
        // Name lookup is case-sensitive and has no entry for the custom choice or for an empty
        // name.
        QCOMPARE(ProviderTemplate::named(QStringLiteral("openai")), nullptr);
        QCOMPARE(ProviderTemplate::named(QStringLiteral("Custom")), nullptr);
        QCOMPARE(ProviderTemplate::named(QString()), nullptr);
        // Exact string match: the same address without its "/" is not the template's.
        QVERIFY(ProviderTemplate::withBaseURL(QStringLiteral("https://openrouter.ai/api/v1/")));
        QCOMPARE(ProviderTemplate::withBaseURL(QStringLiteral("https://openrouter.ai/api/v1")), nullptr);
        // Adding a slash to a template address that has none also misses, so lookups never
        // normalise in either direction.
        QCOMPARE(ProviderTemplate::withBaseURL(ProviderBaseURL::openAI + QLatin1Char('/')), nullptr);
    }

    void ollamaTemplateIsALocalServer()
    {
        // Parsed without StrictMode; port() returns -1 when an address names no port, so 11434
        // must be written in the stored address.
        const QUrl url(ProviderBaseURL::ollama);
        QCOMPARE(url.port(), 11434);
        QCOMPARE(url.host(), QStringLiteral("localhost"));
        QCOMPARE(url.path(), QStringLiteral("/v1"));
    }

    void sanitizedName_data()
    {
        // The rows show that surrounding whitespace is trimmed first, and characters other than
        // ASCII letters, digits, blank, dot, underscore and hyphen are then deleted; inner tabs
        // are deleted, not trimmed.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("outer blanks") << "  My Server  " << "My Server";
        QTest::newRow("accents") << QString::fromUtf8("Serveur été") << "Serveur t";
        // Trimming happens before deletion, so deleting the ! leaves a trailing blank that is
        // never trimmed.
        QTest::newRow("inner blank kept after deletion") << "abc !" << "abc ";
        QTest::newRow("only other characters") << QString::fromUtf8("ÄÖÜ") << "";
        QTest::newRow("allowed punctuation") << "a.b_c-d 9" << "a.b_c-d 9";
        QTest::newRow("newlines and tabs at the ends") << "\n\tname\r\n" << "name";
        QTest::newRow("inner tab deleted") << "a\tb" << "ab";
        QTest::newRow("emoji") << QString::fromUtf8("x\xF0\x9F\x98\x80y") << "xy";
        QTest::newRow("slashes and colons") << "http://host:1/" << "httphost1";
        QTest::newRow("empty") << "" << "";
    }

    void sanitizedName()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(Provider::sanitizedName(input), expected);
    }

    void equalityComparesEveryField()
    {
        // Equality covers the order of the models and whether a model is selected: swapping the
        // models or dropping the selection makes a copy differ, while two copies with no selection
        // still compare equal.
        const Provider provider = sample(QStringLiteral("P"), QStringLiteral("a"));
        Provider reordered = provider;
        reordered.models = {QStringLiteral("b"), QStringLiteral("a")};
        QVERIFY(!(reordered == provider));
        Provider noModel = provider;
        noModel.selectedModel.reset();
        QVERIFY(!(noModel == provider));
        Provider alsoNoModel = noModel;
        QCOMPARE(alsoNoModel, noModel);
    }

    void roundTrip()
    {
        // The second name holds quotes, a backslash and non-ASCII letters to test escaping; the
        // third record has empty strings, no models and a selected model that is empty but
        // present, which must stay distinct from an absent one after the round trip.
        const QList<Provider> providers{
            sample(QStringLiteral("First"), QStringLiteral("b")),
            sample(QString::fromUtf8("Zweite \"Ä\" \\ ünicode"), std::nullopt),
            Provider{QUuid::createUuid(), QString(), QString(), false, {}, QString()},
        };
        const QByteArray json = Provider::encodeList(providers);
        // The writer emits compact JSON, with no line breaks and no blank after a colon.
        QVERIFY(!json.contains('\n'));
        QVERIFY(!json.contains(": "));
        QCOMPARE(Provider::decodeList(json), providers);
        // An empty list encodes to bytes that decode back to an empty list, not to a failure.
        QCOMPARE(Provider::decodeList(Provider::encodeList({})), QList<Provider>());
    }

    void writesUpperCaseIdentifiersAndLeavesAbsentModelOut()
    {
        const Provider provider = sample(QStringLiteral("P"), std::nullopt);
        const QJsonObject object = firstObject(Provider::encodeList({provider}));
        const QString id = object.value(QStringLiteral("id")).toString();
        // Thirty-six characters is the hyphenated identifier without braces, and matching its
        // upper-cased self proves the hex letters are written in upper case.
        QCOMPARE(id.size(), 36);
        QCOMPARE(id, id.toUpper());
        QCOMPARE(QUuid::fromString(id), provider.id);
        // An absent selected model is left out of the object rather than written as null.
        QVERIFY(!object.contains(QStringLiteral("selectedModel")));
        QCOMPARE(object.value(QStringLiteral("isCustom")), QJsonValue(true));
    }

    void absentSelectedModel_data()
    {
        QTest::addColumn<QByteArray>("extra");
        // A missing key and an explicit null must both decode to no selection.
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("null") << QByteArray(R"(,"selectedModel":null)");
    }

    void absentSelectedModel()
    {
        QFETCH(QByteArray, extra);
        QByteArray element = goodElement;
        // Inserting before the last byte, the closing brace, keeps the extra field inside the
        // object; the empty row inserts nothing.
        element.insert(element.size() - 1, extra);
        const auto decoded = Provider::decodeList('[' + element + ']');
        QVERIFY(decoded);
        QCOMPARE(decoded->size(), 1);
        QVERIFY(!decoded->at(0).selectedModel);
        // Re-encoding drops the key in both rows, so a null read in is not written back as null.
        QVERIFY(!firstObject(Provider::encodeList(*decoded)).contains(QStringLiteral("selectedModel")));
    }

    void readerIsLenientOnlyWhereAllowed()
    {
        // Keys in another order, a lower-case identifier and an unknown nested field are all
        // accepted, and the unknown field is ignored.
        const QByteArray json =
            R"([{"models":[],"isCustom":true,"baseURL":"u","name":"n","id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","future":{"x":1},"selectedModel":"m"}])";
        const auto decoded = Provider::decodeList(json);
        QVERIFY(decoded);
        // The identifier equals the one parsed from its upper-case form, so the case of the input
        // is not kept in the value.
        QCOMPARE(decoded->at(0).id, QUuid::fromString(QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8")));
        QCOMPARE(decoded->at(0).selectedModel, QStringLiteral("m"));
        QVERIFY(decoded->at(0).models.isEmpty());
    }

    void oneBadElementFailsTheWholeList_data()
    {
        QTest::addColumn<QByteArray>("bad");
        // Each row breaks one rule of an otherwise valid element: a required key missing, an
        // identifier that is not a bare hyphenated string, a boolean or string given another JSON
        // type, a models value that is not an all-string array, or an element that is not an
        // object.
        QTest::newRow("missing isCustom")
            << QByteArray(R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C9","name":"n","baseURL":"u","models":[]})");
        QTest::newRow("id abc")
            << QByteArray(R"({"id":"abc","name":"n","baseURL":"u","isCustom":false,"models":[]})");
        QTest::newRow("id braced")
            << QByteArray(R"({"id":"{6BA7B810-9DAD-11D1-80B4-00C04FD430C9}","name":"n","baseURL":"u","isCustom":false,"models":[]})");
        QTest::newRow("id number")
            << QByteArray(R"({"id":7,"name":"n","baseURL":"u","isCustom":false,"models":[]})");
        QTest::newRow("isCustom as string")
            << QByteArray(R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C9","name":"n","baseURL":"u","isCustom":"false","models":[]})");
        QTest::newRow("isCustom as number")
            << QByteArray(R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C9","name":"n","baseURL":"u","isCustom":0,"models":[]})");
        QTest::newRow("name null")
            << QByteArray(R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C9","name":null,"baseURL":"u","isCustom":false,"models":[]})");
        QTest::newRow("model not a string")
            << QByteArray(R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C9","name":"n","baseURL":"u","isCustom":false,"models":["a",1]})");
        QTest::newRow("models a string")
            << QByteArray(R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C9","name":"n","baseURL":"u","isCustom":false,"models":"a"})");
        QTest::newRow("selectedModel a number")
            << QByteArray(R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C9","name":"n","baseURL":"u","isCustom":false,"models":[],"selectedModel":3})");
        QTest::newRow("element not an object") << QByteArray(R"("provider")");
    }

    void oneBadElementFailsTheWholeList()
    {
        QFETCH(QByteArray, bad);
        QString error;
        // The bad element fails the list whether it comes after or before the good one, so no
        // partial list is returned, and an error text is filled in when a pointer is passed.
        QVERIFY(!Provider::decodeList('[' + goodElement + ',' + bad + ']', &error));
        QVERIFY(!error.isEmpty());
        // Called without the error pointer, so that argument is optional.
        QVERIFY(!Provider::decodeList('[' + bad + ',' + goodElement + ']'));
    }

    void notAList_data()
    {
        QTest::addColumn<QByteArray>("json");
        // A bare object, truncated JSON and no bytes at all each fail with a message, so only an
        // array is accepted at the top level.
        QTest::newRow("object") << QByteArray(goodElement);
        QTest::newRow("broken") << QByteArray("[{");
        QTest::newRow("empty") << QByteArray();
    }

    void notAList()
    {
        QFETCH(QByteArray, json);
        QString error;
        QVERIFY(!Provider::decodeList(json, &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(ProviderRecordsTest)
#include "tst_ProviderRecords.moc"
