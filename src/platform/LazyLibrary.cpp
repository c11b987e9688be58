/*
 * Opens the wrapped QLibrary at most once under std::call_once. Concurrent first callers wait for
 * that single attempt, and a failure is logged once and then remembered.
 */
#include "platform/LazyLibrary.h"

#include "platform/Log.h"

KIVO_LOGGING_CATEGORY(lcLazyLibrary, LazyLibrary)

LazyLibrary::LazyLibrary(const QString &name, int majorVersion)
    : m_library(name, majorVersion)
{
}

bool LazyLibrary::load()
{
    std::call_once(m_loadOnce, [this] {
        m_loaded = m_library.load();
        if (!m_loaded)
            qCWarning(lcLazyLibrary, "%s", qPrintable(m_library.errorString()));
    });
    return m_loaded;
}

QString LazyLibrary::errorString() const
{
    return m_library.errorString();
}
