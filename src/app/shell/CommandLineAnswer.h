#pragma once

#include <cstdio>
#include <optional>

// What Kivo answers on the terminal without starting: --help (-h) and --version. Read from the plain
// arguments before the application object exists, so that both work without a display; every other
// argument is left to Qt and the application as before.
class CommandLineAnswer {
public:
    // The exit code when the arguments ask for help or the version, after printing the answer to out;
    // nothing when Kivo is to start. The first of the two options named wins.
    static std::optional<int> answer(int argc, const char *const *argv, std::FILE *out);
};
