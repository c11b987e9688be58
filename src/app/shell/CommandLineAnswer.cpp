/*
 * Turns the raw arguments into an exit code, or into nothing, before any Qt application exists.
 * answer registers Kivo's own options and every Qt option with one parser, so that only options it
 * does not know fail. It returns 2 on a parse error, 0 after printing help or the version, and 1
 * when DisplayCheck reports a problem with the -platform and -display values. print writes in the
 * local 8-bit encoding and flushes at once.
 */
#include "app/shell/CommandLineAnswer.h"

#include "platform/DisplayCheck.h"

#include <QCommandLineParser>
#include <QStringList>

namespace {

constexpr const char *help =
    "Usage: kivo [options]\n"
    "\n"
    "Kivo is a chat window for OpenAI-compatible language model services, with a tray icon and global\n"
    "hot keys. Started while it runs, it brings its window forward.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show Kivo's version and exit\n"
    "\n"
    "Qt's own options (for example -platform xcb) are accepted too. Kivo needs an X11 display (DISPLAY);\n"
    "without one it says so and exits with status 1, and an unknown option ends it with status 2.\n"
    "Settings are kept in $XDG_CONFIG_HOME/Kivo/Kivo.conf, API keys in the desktop keyring.\n";

// The options QApplication and its X11 platform take from the same arguments, with a value and without.
const QStringList qtOptionsWithValue{
    QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
    QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"), QStringLiteral("geometry"),
    QStringLiteral("qwindowicon"), QStringLiteral("icon"), QStringLiteral("qwindowtitle"),
    QStringLiteral("title"), QStringLiteral("session"), QStringLiteral("display"), QStringLiteral("name"),
    QStringLiteral("visual"), QStringLiteral("style"), QStringLiteral("stylesheet"),
    QStringLiteral("qmljsdebugger"),
};
// Qt options that take no value; QCommandLineParser keeps any word that follows one of them as a
// positional argument, and positional arguments do not fail the parse.
const QStringList qtFlags{
    QStringLiteral("reverse"), QStringLiteral("testability"), QStringLiteral("nograb"),
    QStringLiteral("dograb"), QStringLiteral("widgetcount"),
};

void print(std::FILE *to, const QString &text)
{
    // Flushed at once, so the text is out before the caller returns the exit code and the process
    // ends.
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

}

std::optional<int> CommandLineAnswer::answer(int argc, const char *const *argv, std::FILE *out, std::FILE *err)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    QCommandLineParser parser;
    // Qt's options are words after one dash (-platform); so -h is the option "h".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    parser.addOption(QCommandLineOption(QStringLiteral("version")));
    for (const QString &name : qtOptionsWithValue)
        parser.addOption(QCommandLineOption(name, QString(), QStringLiteral("value")));
    for (const QString &name : qtFlags)
        parser.addOption(QCommandLineOption(name));

    if (!parser.parse(arguments)) {
        print(err, QStringLiteral("kivo: %1 See kivo --help.\n").arg(parser.errorText()));
        return 2;
    }
    // optionNames gives the options in the order they were written, under the name used; so
    // "--version -h" prints the version, and "-h" matches as "h".
    for (const QString &name : parser.optionNames()) {
        if (name == QLatin1String("h") || name == QLatin1String("help")) {
            std::fputs(help, out);
            return 0;
        }
        if (name == QLatin1String("version")) {
            std::fputs("Kivo " KIVO_VERSION "\n", out);
            return 0;
        }
    }
    // parser.value gives an empty string for an option that was not given; DisplayCheck alone
    // decides what an absent platform or display means.
    if (const std::optional<QString> problem =
            DisplayCheck::problem(parser.value(QStringLiteral("platform")), parser.value(QStringLiteral("display")))) {
        print(err, *problem + QLatin1Char('\n'));
        return 1;
    }
    // Nothing to answer: the caller goes on to start Kivo with the same arguments, Qt's options
    // included.
    return std::nullopt;
}
