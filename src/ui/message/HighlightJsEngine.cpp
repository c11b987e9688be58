/*
 * Runs highlight.js in a JavaScriptCore global context of its own. The constructor evaluates a
 * console stub, the bundled library, each bundled language file between two wrapper scripts, and
 * last a glue function, which it protects from collection. highlightHtml makes JS strings of the
 * code and language, calls that function and returns its HTML, or nothing when loading failed, the
 * language is unknown, the script throws or the result is not a string. A failing extras or
 * language script is logged and skipped; a failing prelude, library or glue leaves the engine
 * invalid.
 */
#include "ui/message/HighlightJsEngine.h"

#include "engine/Log.h"

#include <QDir>
#include <QFile>

#include <JavaScriptCore/JavaScript.h>

KIVO_LOGGING_CATEGORY(lcHighlightJsEngine, HighlightJsEngine)

namespace {

// Glue of our own; no value from outside is ever part of a script's text.
const char *const preludeScript = "var console = { log() {}, info() {}, warn() {}, error() {}, debug() {} };";

// Before the language files: registerLanguage is replaced by one that skips a name already
// registered and marks each added grammar disableAutodetect, so highlightAuto chooses only among
// the library's own languages. The real function waits in __kivoRegister.
const char *const beginExtrasScript = R"JS(
(function () {
  var register = hljs.registerLanguage;
  hljs.__kivoRegister = register;
  hljs.registerLanguage = function (name, grammar) {
    if (hljs.getLanguage(name)) return;
    register.call(hljs, name, function (h) {
      var language = grammar(h);
      language.disableAutodetect = true;
      return language;
    });
  };
})();
)JS";

// Puts the real registerLanguage back and removes the temporary property.
const char *const endExtrasScript = "hljs.registerLanguage = hljs.__kivoRegister; delete hljs.__kivoRegister;";

// Evaluates to a function: with a language, null for an unknown name, else highlighting that
// ignores illegal syntax; with an empty language (falsy in JavaScript), auto-detection.
const char *const highlightFunctionScript = R"JS(
(function (code, language) {
  if (language) {
    if (!hljs.getLanguage(language)) return null;
    return hljs.highlight(code, { language: language, ignoreIllegals: true }).value;
  }
  return hljs.highlightAuto(code).value;
})
)JS";

// JavaScriptCore strings hold UTF-16 like QChar, so the characters are copied without conversion.
QString toQString(JSStringRef s)
{
    const size_t length = JSStringGetLength(s);
    return QString(reinterpret_cast<const QChar *>(JSStringGetCharactersPtr(s)), qsizetype(length));
}

JSStringRef toJSString(const QString &s)
{
    // The caller owns the returned string and must release it.
    return JSStringCreateWithCharacters(reinterpret_cast<const JSChar *>(s.utf16()), size_t(s.size()));
}

// An unreadable resource gives an empty array, evaluated as an empty script.
QByteArray readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

struct HighlightJsEngine::Private {
    JSGlobalContextRef context = nullptr;
    JSObjectRef highlight = nullptr;
    QString version;

    // The script is read as UTF-8 and its source released at once; an exception logs the name and
    // returns false, leaving result untouched.
    bool evaluate(const QByteArray &script, const QString &name, JSValueRef *result = nullptr)
    {
        JSStringRef source = JSStringCreateWithUTF8CString(script.constData());
        JSValueRef exception = nullptr;
        JSValueRef value = JSEvaluateScript(context, source, nullptr, nullptr, 1, &exception);
        JSStringRelease(source);
        if (exception) {
            qCWarning(lcHighlightJsEngine) << "script failed:" << name;
            return false;
        }
        if (result)
            *result = value;
        return true;
    }

    bool load()
    {
        if (!evaluate(preludeScript, QStringLiteral("prelude"))
            || !evaluate(readResource(QStringLiteral(":/highlight/highlight.min.js")), QStringLiteral("highlight.js")))
            return false;
        // Results are not checked here: a failing language file is logged and the rest still load.
        evaluate(beginExtrasScript, QStringLiteral("extras"));
        const QDir languages(QStringLiteral(":/highlight/languages"));
        // Sorted by name, so registration order is fixed, and with the wrapper the first file to
        // register a name keeps it.
        for (const QString &file : languages.entryList(QDir::Files, QDir::Name))
            evaluate(readResource(languages.filePath(file)), file);
        evaluate(endExtrasScript, QStringLiteral("extras"));
        JSValueRef function = nullptr;
        if (!evaluate(highlightFunctionScript, QStringLiteral("glue"), &function) || !JSValueIsObject(context, function))
            return false;
        highlight = JSValueToObject(context, function, nullptr);
        // Keeps the function alive across collections between calls; the destructor unprotects it.
        JSValueProtect(context, highlight);
        JSValueRef versionValue = nullptr;
        // The version stays empty when it is not a string.
        if (evaluate("hljs.versionString", QStringLiteral("version"), &versionValue))
            version = stringValue(versionValue).value_or(QString());
        return true;
    }

    std::optional<QString> stringValue(JSValueRef value) const
    {
        // Only JS strings pass; the null returned for an unknown language gives nothing.
        if (!value || !JSValueIsString(context, value))
            return std::nullopt;
        JSStringRef s = JSValueToStringCopy(context, value, nullptr);
        if (!s)
            return std::nullopt;
        QString result = toQString(s);
        JSStringRelease(s);
        return result;
    }
};

HighlightJsEngine::HighlightJsEngine()
    : d(std::make_unique<Private>())
{
    d->context = JSGlobalContextCreate(nullptr);
    // load fails only before protecting, so nothing is left protected when highlight is reset.
    if (!d->load())
        d->highlight = nullptr;
}

HighlightJsEngine::~HighlightJsEngine()
{
    if (d->highlight)
        JSValueUnprotect(d->context, d->highlight);
    JSGlobalContextRelease(d->context);
}

bool HighlightJsEngine::isValid() const
{
    return d->highlight != nullptr;
}

QString HighlightJsEngine::version() const
{
    return d->version;
}

std::optional<QString> HighlightJsEngine::highlightHtml(const QString &code, const QString &language) const
{
    if (!d->highlight)
        return std::nullopt;
    JSStringRef codeString = toJSString(code);
    JSStringRef languageString = toJSString(language);
    const JSValueRef arguments[] = {JSValueMakeString(d->context, codeString),
                                    JSValueMakeString(d->context, languageString)};
    JSStringRelease(codeString);
    JSStringRelease(languageString);
    JSValueRef exception = nullptr;
    // Called with no this object; a thrown exception, from a grammar or otherwise, gives nothing.
    const JSValueRef result = JSObjectCallAsFunction(d->context, d->highlight, nullptr, 2, arguments, &exception);
    if (exception)
        return std::nullopt;
    return d->stringValue(result);
}
