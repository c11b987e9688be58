/*
 * Gives each instance its own JavaScriptCore context with highlight.js and grammar files from Qt
 * resources loaded, then calls small wrapper functions with the code and language passed as string
 * values. The library is resolved once by jsc(). The constructor creates the context, and
 * Private::load evaluates the console stub, highlight.js and the grammars, in that order. It then
 * compiles and protects the wrappers that the public methods call. Private's helpers turn the
 * JavaScript results into QString, numbers and string lists, and a thrown exception or a value of
 * the wrong type becomes std::nullopt. The destructor unprotects the wrappers before it releases
 * the context.
 */
#include "ui/highlight/HighlightJsContext.h"

#include "platform/LazyLibrary.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>

#include <JavaScriptCore/JavaScript.h>

#include <initializer_list>

KIVO_LOGGING_CATEGORY(lcHighlightJsContext, HighlightJsContext)

// Exported by JavaScriptCore, declared in a header it does not install: a full collection and sweep,
// now, on the calling thread. JSGarbageCollect() only hints at a collection for a timer to run.
extern "C" JS_EXPORT void JSSynchronousGarbageCollectForDebugging(JSContextRef context);

namespace {

// JavaScriptCore's functions, from the library opened by the first context: it is big, and only
// highlighting needs it, long after the window is up.
#define KIVO_JSC_FUNCTIONS(X) \
    X(JSEvaluateScript) \
    X(JSGlobalContextCreate) \
    X(JSGlobalContextRelease) \
    X(JSObjectCallAsFunction) \
    X(JSObjectGetProperty) \
    X(JSObjectGetPropertyAtIndex) \
    X(JSObjectIsFunction) \
    X(JSObjectMakeArray) \
    X(JSObjectSetPropertyAtIndex) \
    X(JSStringCreateWithCharacters) \
    X(JSStringCreateWithUTF8CString) \
    X(JSStringGetCharactersPtr) \
    X(JSStringGetLength) \
    X(JSStringRelease) \
    X(JSValueIsArray) \
    X(JSValueIsNumber) \
    X(JSValueIsObject) \
    X(JSValueIsString) \
    X(JSValueMakeNumber) \
    X(JSValueMakeString) \
    X(JSValueProtect) \
    X(JSValueToNumber) \
    X(JSValueToObject) \
    X(JSValueToStringCopy) \
    X(JSValueUnprotect)

// Holds one pointer per listed function, typed through decltype from the header's own declaration,
// so a signature that differs from the header fails to compile; isComplete turns false if any
// listed pointer stays null.
struct JavaScriptCore {
#define KIVO_JSC_MEMBER(name) decltype(&::name) name = nullptr;
    KIVO_JSC_FUNCTIONS(KIVO_JSC_MEMBER)
#undef KIVO_JSC_MEMBER
    bool isComplete = true;
    // Not part of the public interface: highlighting works without it, only collecting when idle does not.
    decltype(&::JSSynchronousGarbageCollectForDebugging) JSSynchronousGarbageCollectForDebugging = nullptr;
};

const JavaScriptCore &jsc()
{
    // A function-local static, so resolution runs once, on the first call, even across threads;
    // every later call gets the same table, whether it resolved or not.
    static const JavaScriptCore functions = [] {
        // Kept static so that it outlives the table of pointers taken from it.
        static LazyLibrary library(QStringLiteral("javascriptcoregtk-4.1"), 0);
        JavaScriptCore api;
// Each resolved name is folded into isComplete, so one missing function disables every context.
#define KIVO_JSC_RESOLVE(name) \
        api.name = KIVO_LAZY_FUNCTION(library, name); \
        api.isComplete = api.isComplete && api.name;
        KIVO_JSC_FUNCTIONS(KIVO_JSC_RESOLVE)
#undef KIVO_JSC_RESOLVE
        api.JSSynchronousGarbageCollectForDebugging = KIVO_LAZY_FUNCTION(library, JSSynchronousGarbageCollectForDebugging);
        if (!api.isComplete)
            qCWarning(lcHighlightJsContext, "JavaScriptCore is not available: %s", qPrintable(library.errorString()));
        return api;
    }();
    return functions;
}

// Glue of our own; no value from outside is ever part of a script's text.
const char *const preludeScript = "var console = { log() {}, info() {}, warn() {}, error() {}, debug() {} };";

// Wraps registerLanguage for the grammar files that follow: a name already registered, such as one
// from highlight.js's own common set, is skipped, and any other grammar gets disableAutodetect
// set; the original function waits on hljs.__kivoRegister.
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

// Puts the original registerLanguage back and removes the stash, so it must run after the last
// grammar file.
const char *const endExtrasScript = "hljs.registerLanguage = hljs.__kivoRegister; delete hljs.__kivoRegister;";

// An unregistered language returns null, which stringValue turns into nothing; an empty language
// string is falsy in JavaScript, so it takes the highlightAuto branch.
const char *const highlightFunctionScript = R"JS(
(function (code, language) {
  if (language) {
    if (!hljs.getLanguage(language)) return null;
    return hljs.highlight(code, { language: language, ignoreIllegals: true }).value;
  }
  return hljs.highlightAuto(code).value;
})
)JS";

// One candidate of auto-detection, highlighted exactly as highlightAuto does it.
const char *const scoreFunctionScript = R"JS(
(function (code, language) {
  var result = hljs.highlight(code, { language: language, ignoreIllegals: false });
  return [result.relevance, result.value];
})
)JS";

// highlightAuto's choice among its candidates' results: plain text first, then the candidates in their
// order, ranked by the same comparison through the same (stable) sort, so ties fall the same way.
const char *const bestFunctionScript = R"JS(
(function () {
  var languages = hljs.listLanguages().filter(function (name) {
    var language = hljs.getLanguage(name);
    return language && !language.disableAutodetect;
  });
  function rank(a, b) {
    if (a.relevance !== b.relevance) return b.relevance - a.relevance;
    if (a.language && b.language) {
      if (hljs.getLanguage(a.language).supersetOf === b.language) return 1;
      if (hljs.getLanguage(b.language).supersetOf === a.language) return -1;
    }
    return 0;
  }
  function best(relevances) {
    var results = languages.map(function (name, index) {
      return { language: name, relevance: relevances[index], index: index };
    });
    results.unshift({ relevance: 0, index: -1 });
    return results.sort(rank)[0].index;
  }
  best.languages = languages.slice();
  return best;
})()
)JS";

// Names of the grammars that the given languages embed by name (an explicit sub-language), at any
// depth; highlighting in those languages runs them too.
const char *const embeddedGrammarsFunctionScript = R"JS(
(function (languages) {
  var registered = hljs.listLanguages();
  var found = [];
  function collect(mode, seen) {
    if (!mode || typeof mode !== 'object' || seen.has(mode)) return;
    seen.add(mode);
    var name = mode.subLanguage;
    if (typeof name === 'string' && registered.indexOf(name) >= 0 && found.indexOf(name) < 0) {
      found.push(name);
      collect(hljs.getLanguage(name), new Set());
    }
    Object.keys(mode).forEach(function (key) { collect(mode[key], seen); });
  }
  languages.forEach(function (name) { collect(hljs.getLanguage(name), new Set()); });
  return found;
})
)JS";

// With an empty candidate list, highlightAuto has no language to try and returns only its escaped
// plain text.
const char *const plainTextFunctionScript = "(function (code) { return hljs.highlightAuto(code, []).value; })";

// JSChar and QChar are both UTF-16 code units, so the characters go straight into the QString,
// which copies them; the length counts code units, not characters.
QString toQString(JSStringRef s)
{
    const size_t length = jsc().JSStringGetLength(s);
    return QString(reinterpret_cast<const QChar *>(jsc().JSStringGetCharactersPtr(s)), qsizetype(length));
}

// Returns an empty array when the file cannot be opened. An empty script evaluates without error,
// so a missing grammar file passes silently. An unreadable highlight.min.js shows up later, when
// bestFunctionScript calls hljs at once and throws.
QByteArray readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

// The four function objects are protected values that live only as long as context; the lists and
// version are filled once by load and never change afterwards.
struct HighlightJsContext::Private {
    JSGlobalContextRef context = nullptr;
    JSObjectRef highlight = nullptr;
    JSObjectRef score = nullptr;
    JSObjectRef best = nullptr;
    JSObjectRef plainText = nullptr;
    QStringList autoDetectLanguages;
    QStringList embeddedGrammars;
    QString version;

    // Evaluates with no this object and no source URL, numbering lines from 1. On an exception it
    // logs only the name and leaves *result untouched, and the source string is released on both
    // paths.
    bool evaluate(const QByteArray &script, const QString &name, JSValueRef *result = nullptr) const
    {
        JSStringRef source = jsc().JSStringCreateWithUTF8CString(script.constData());
        JSValueRef exception = nullptr;
        JSValueRef value = jsc().JSEvaluateScript(context, source, nullptr, nullptr, 1, &exception);
        jsc().JSStringRelease(source);
        if (exception) {
            qCWarning(lcHighlightJsContext) << "script failed:" << name;
            return false;
        }
        if (result)
            *result = value;
        return true;
    }

    // Our own script evaluated to a function, kept alive until the context goes; null on failure.
    JSObjectRef function(const char *script, const QString &name) const
    {
        // Accepts only a value that is an object and can be called; anything else, including a
        // throwing script, gives null.
        JSValueRef value = nullptr;
        if (!evaluate(script, name, &value) || !jsc().JSValueIsObject(context, value))
            return nullptr;
        JSObjectRef object = jsc().JSValueToObject(context, value, nullptr);
        if (!object || !jsc().JSObjectIsFunction(context, object))
            return nullptr;
        // The function expression is stored nowhere in the global scope, so without protection the
        // collector could free it between calls.
        jsc().JSValueProtect(context, object);
        return object;
    }

    // Every grammar, or the common set and the named extra grammars only.
    bool load(const std::optional<QStringList> &extraGrammars)
    {
        // The prelude must come first so that console exists while highlight.js runs; either of
        // these two failing ends the load.
        if (!evaluate(preludeScript, QStringLiteral("prelude"))
            || !evaluate(readResource(QStringLiteral(":/highlight/highlight.min.js")), QStringLiteral("highlight.js")))
            return false;
        // The results are ignored from here on: a failing grammar logs its file name and is simply
        // absent, and the load still goes ahead.
        evaluate(beginExtrasScript, QStringLiteral("extras"));
        const QDir languages(QStringLiteral(":/highlight/languages"));
        // With names, only those files are tried, for example "xml" gives "xml.min.js", besides
        // the common set inside highlight.min.js; without names, every file in the directory is
        // tried, in name order.
        const QStringList files = extraGrammars ? grammarFiles(*extraGrammars) : languages.entryList(QDir::Files, QDir::Name);
        for (const QString &file : files)
            evaluate(readResource(languages.filePath(file)), file);
        evaluate(endExtrasScript, QStringLiteral("extras"));
        highlight = function(highlightFunctionScript, QStringLiteral("highlight"));
        score = function(scoreFunctionScript, QStringLiteral("score"));
        best = function(bestFunctionScript, QStringLiteral("best"));
        plainText = function(plainTextFunctionScript, QStringLiteral("plain text"));
        // Any missing wrapper fails the load; the constructor then releases the wrappers that were
        // made.
        if (!highlight || !score || !best || !plainText)
            return false;
        // best.languages is the very list that best() ranks by index, so autoDetectLanguages()
        // gives relevances their required order.
        const JSValueRef languageList = property(best, "languages");
        autoDetectLanguages = stringList(languageList);
        // Used once and unprotected at once; if it fails, embeddedGrammars stays empty and the
        // load still succeeds.
        if (const JSObjectRef embedded = function(embeddedGrammarsFunctionScript, QStringLiteral("embedded"))) {
            embeddedGrammars = stringList(call(embedded, {languageList}));
            jsc().JSValueUnprotect(context, embedded);
        }
        JSValueRef versionValue = nullptr;
        // An empty version when the value is missing or not a string.
        if (evaluate("hljs.versionString", QStringLiteral("version"), &versionValue))
            version = stringValue(versionValue).value_or(QString());
        return true;
    }

    // Each grammar's file is named after the language.
    static QStringList grammarFiles(const QStringList &names)
    {
        QStringList files;
        for (const QString &name : names)
            files.append(name + QStringLiteral(".min.js"));
        return files;
    }

    void release()
    {
        // Unprotects each wrapper that exists and nulls all four, so isValid() turns false and a
        // second call does nothing; the context itself stays for the destructor.
        for (JSObjectRef *object : {&highlight, &score, &best, &plainText}) {
            if (*object)
                jsc().JSValueUnprotect(context, *object);
            *object = nullptr;
        }
    }

    // Reads the characters only (no terminating copy), so threads may share one string.
    JSValueRef makeString(const QString &s) const
    {
        // Passes the QString's UTF-16 buffer and its length in code units, and releases the
        // JSStringRef as soon as the value has been made from it.
        JSStringRef string = jsc().JSStringCreateWithCharacters(reinterpret_cast<const JSChar *>(s.constData()), size_t(s.size()));
        const JSValueRef value = jsc().JSValueMakeString(context, string);
        jsc().JSStringRelease(string);
        return value;
    }

    // Null when the function threw.
    JSValueRef call(JSObjectRef function, std::initializer_list<JSValueRef> arguments) const
    {
        // Called with a null this object; std::data gives the initializer list's contiguous
        // elements. A thrown exception becomes a null result, which the value readers below turn
        // into nothing.
        JSValueRef exception = nullptr;
        const JSValueRef result = jsc().JSObjectCallAsFunction(context, function, nullptr, arguments.size(),
                                                         std::data(arguments), &exception);
        return exception ? nullptr : result;
    }

    JSValueRef property(JSValueRef value, const char *name) const
    {
        // Null and non-object inputs give null, so a lookup on a failed call's result stays null
        // instead of raising an error.
        if (!value || !jsc().JSValueIsObject(context, value))
            return nullptr;
        JSStringRef key = jsc().JSStringCreateWithUTF8CString(name);
        const JSValueRef result = jsc().JSObjectGetProperty(context, jsc().JSValueToObject(context, value, nullptr), key, nullptr);
        jsc().JSStringRelease(key);
        return result;
    }

    JSValueRef element(JSValueRef array, unsigned index) const
    {
        // Only real arrays are indexed; anything else gives null.
        if (!array || !jsc().JSValueIsArray(context, array))
            return nullptr;
        return jsc().JSObjectGetPropertyAtIndex(context, jsc().JSValueToObject(context, array, nullptr), index, nullptr);
    }

    std::optional<QString> stringValue(JSValueRef value) const
    {
        // Only a value that already is a string is read: a number or null gives nothing rather
        // than its text form.
        if (!value || !jsc().JSValueIsString(context, value))
            return std::nullopt;
        JSStringRef s = jsc().JSValueToStringCopy(context, value, nullptr);
        if (!s)
            return std::nullopt;
        QString result = toQString(s);
        jsc().JSStringRelease(s);
        return result;
    }

    std::optional<double> numberValue(JSValueRef value) const
    {
        // Like stringValue, this gives nothing for any value that is not already a number.
        if (!value || !jsc().JSValueIsNumber(context, value))
            return std::nullopt;
        return jsc().JSValueToNumber(context, value, nullptr);
    }

    QStringList stringList(JSValueRef array) const
    {
        QStringList list;
        // A missing length reads as 0, so a non-array gives an empty list; non-string entries are
        // skipped, so ["a", 1, "b"] gives "a" and "b".
        const unsigned length = unsigned(numberValue(property(array, "length")).value_or(0));
        for (unsigned i = 0; i < length; ++i) {
            if (const auto s = stringValue(element(array, i)))
                list.append(*s);
        }
        return list;
    }
};

HighlightJsContext::HighlightJsContext()
    : HighlightJsContext(std::nullopt)
{
}

HighlightJsContext::HighlightJsContext(const QStringList &extraGrammars)
    : HighlightJsContext(std::optional<QStringList>(extraGrammars))
{
}

HighlightJsContext::HighlightJsContext(const std::optional<QStringList> &extraGrammars)
    : d(std::make_unique<Private>())
{
    // Without JavaScriptCore the context stays invalid and highlights nothing.
    if (!jsc().isComplete)
        return;
    // A context in a group of its own, with the default global object.
    d->context = jsc().JSGlobalContextCreate(nullptr);
    // After a failed load the context stays allocated with no wrappers: isValid() is false and the
    // destructor still frees it.
    if (!d->load(extraGrammars))
        d->release();
}

HighlightJsContext::~HighlightJsContext()
{
    // The context is null only when JavaScriptCore could not be resolved.
    if (!d->context)
        return;
    d->release();
    jsc().JSGlobalContextRelease(d->context);
}

bool HighlightJsContext::isValid() const
{
    // Checking highlight alone is enough, because a load either leaves all four wrappers set or
    // release() nulls all four.
    return d->highlight != nullptr;
}

QString HighlightJsContext::version() const
{
    return d->version;
}

std::optional<QString> HighlightJsContext::highlight(const QString &code, const QString &language) const
{
    if (!d->highlight)
        return std::nullopt;
    // An empty language reaches the script as an empty string and so runs highlight.js's
    // auto-detection.
    return d->stringValue(d->call(d->highlight, {d->makeString(code), d->makeString(language)}));
}

QStringList HighlightJsContext::autoDetectLanguages() const
{
    return d->autoDetectLanguages;
}

QStringList HighlightJsContext::embeddedGrammars() const
{
    return d->embeddedGrammars;
}

std::optional<HighlightJsContext::Score> HighlightJsContext::score(const QString &code, const QString &language) const
{
    if (!d->score)
        return std::nullopt;
    // The wrapper returns [relevance, html]; a thrown exception, a non-array or a wrong element
    // type gives nothing.
    const JSValueRef result = d->call(d->score, {d->makeString(code), d->makeString(language)});
    const auto relevance = d->numberValue(d->element(result, 0));
    auto html = d->stringValue(d->element(result, 1));
    if (!relevance || !html)
        return std::nullopt;
    return Score{*relevance, std::move(*html)};
}

std::optional<int> HighlightJsContext::best(const std::vector<double> &relevances) const
{
    // best() reads relevances by index against best.languages, which autoDetectLanguages holds, so
    // a count that differs is refused.
    if (!d->best || relevances.size() != size_t(d->autoDetectLanguages.size()))
        return std::nullopt;
    // The JavaScript array is filled one index at a time from the relevances, keeping their order.
    const JSObjectRef array = jsc().JSObjectMakeArray(d->context, 0, nullptr, nullptr);
    if (!array)
        return std::nullopt;
    for (size_t i = 0; i < relevances.size(); ++i)
        jsc().JSObjectSetPropertyAtIndex(d->context, array, unsigned(i), jsc().JSValueMakeNumber(d->context, relevances[i]), nullptr);
    const auto index = d->numberValue(d->call(d->best, {array}));
    // Only -1 to size - 1 is accepted: with three languages, 2 is a valid index and 3 is refused.
    if (!index || *index < -1 || *index >= double(relevances.size()))
        return std::nullopt;
    return int(*index);
}

void HighlightJsContext::collectGarbage() const
{
    // Does nothing without a context or without the optional collection function.
    if (d->context && jsc().JSSynchronousGarbageCollectForDebugging)
        jsc().JSSynchronousGarbageCollectForDebugging(d->context);
}

std::optional<QString> HighlightJsContext::plainText(const QString &code) const
{
    if (!d->plainText)
        return std::nullopt;
    // Like highlight(), nothing when the load failed or the wrapper threw.
    return d->stringValue(d->call(d->plainText, {d->makeString(code)}));
}
