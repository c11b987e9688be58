#include "app/shell/CommandLineAnswer.h"

#include <cstring>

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
    "Qt's own options (for example -platform xcb) are accepted too. Settings are kept in\n"
    "$XDG_CONFIG_HOME/Kivo/Kivo.conf, API keys in the desktop keyring.\n";

}

std::optional<int> CommandLineAnswer::answer(int argc, const char *const *argv, std::FILE *out)
{
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            std::fputs(help, out);
            return 0;
        }
        if (std::strcmp(argument, "--version") == 0) {
            std::fputs("Kivo " KIVO_VERSION "\n", out);
            return 0;
        }
    }
    return std::nullopt;
}
