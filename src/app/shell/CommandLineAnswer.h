#pragma once

#include <cstdio>
#include <optional>

// What Kivo answers on the terminal instead of starting, read from the plain arguments before the
// application object exists, so that it works without a display: --help (-h) and --version; an option
// it does not know, or one without its value (exit status 2); and a display its windows cannot open
// (exit status 1), which Qt would answer with an abort. Qt's own options (-platform, -display,
// -style, …) are known and left to Qt.
class CommandLineAnswer {
public:
    // The exit code when Kivo is not to start, after printing the answer (help and version to out, a
    // problem to err as one line); nothing when Kivo is to start. Of --help and --version, the first
    // one named wins.
    static std::optional<int> answer(int argc, const char *const *argv, std::FILE *out, std::FILE *err);
};
