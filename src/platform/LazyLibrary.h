#pragma once

#include <QLibrary>
#include <QString>

#include <mutex>

// A system library opened the first time one of its functions is needed, not when the process starts:
// the keyring's libsecret (with GIO), JavaScriptCore and libcrypto are only needed after the window is
// up, and mapping and relocating them at start holds up its first paint. Functions are looked up by name
// and given the type of their declaration in the library's own header (KIVO_LAZY_FUNCTION), so the
// compiler still checks every call. Opening is thread-safe; the library stays loaded for the process.
class LazyLibrary {
public:
    // The shared object "lib<name>.so.<majorVersion>", found the way the dynamic linker finds it.
    LazyLibrary(const QString &name, int majorVersion);
    LazyLibrary(const LazyLibrary &) = delete;
    LazyLibrary &operator=(const LazyLibrary &) = delete;

    // Opens the library on the first call; false when it cannot be opened (errorString() says why).
    bool load();
    QString errorString() const;

    // The function, or null when the library cannot be opened or lacks it.
    template <typename Function>
    Function resolve(const char *symbol)
    {
        return load() ? reinterpret_cast<Function>(m_library.resolve(symbol)) : nullptr;
    }

private:
    QLibrary m_library;
    std::once_flag m_loadOnce;
    bool m_loaded = false;
};

// The library's function with its declared type; the declaration's header must be included, the
// library need not be linked.
#define KIVO_LAZY_FUNCTION(library, function) (library).resolve<decltype(&function)>(#function)
