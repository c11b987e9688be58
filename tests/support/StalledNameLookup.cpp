/*
 * Defines getaddrinfo for the whole process: names under the test domain block on a condition
 * variable while lookups are held and then fail with EAI_NONAME, while other names go to the next
 * definition found through RTLD_NEXT. hold(), release() and waiting() share one mutex with the
 * blocked lookups, and inLookup counts how many are waiting.
 */
#include "support/StalledNameLookup.h"

#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <netdb.h>

namespace {

std::mutex lock;
std::condition_variable changed;
bool held = false;
int inLookup = 0;

bool isStalledName(const char *node)
{
    if (!node)
        return false;
    const size_t length = std::strlen(node);
    const size_t suffix = std::strlen(StalledNameLookup::domain);
    // A name needs a label and a dot before the domain: for provider.stalled-lookup.test, length
    // 28 and suffix 19 give node[8], the dot; the bare domain fails length > suffix.
    return length > suffix && node[length - suffix - 1] == '.'
        && std::strcmp(node + length - suffix, StalledNameLookup::domain) == 0;
}

using Lookup = int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **);

Lookup nextLookup()
{
    // Looked up once; initialising a function-local static is thread-safe in C++.
    static const Lookup next = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return next;
}

}

extern "C" int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints,
                           struct addrinfo **result)
{
    if (!isStalledName(node))
        return nextLookup()(node, service, hints, result);
    std::unique_lock guard(lock);
    ++inLookup;
    changed.notify_all();
    // When lookups are not held, the predicate is true at once and the lookup fails without
    // waiting.
    changed.wait(guard, [] { return !held; });
    --inLookup;
    changed.notify_all();
    return EAI_NONAME;
}

namespace StalledNameLookup {

bool isInPlace()
{
    // True when the first getaddrinfo the dynamic linker finds is this one, that is, when the
    // executable's definition is exported.
    return reinterpret_cast<void *>(dlsym(RTLD_DEFAULT, "getaddrinfo")) == reinterpret_cast<void *>(&::getaddrinfo);
}

QString host(const QString &label)
{
    return label + QLatin1Char('.') + QLatin1String(domain);
}

void hold()
{
    const std::lock_guard guard(lock);
    held = true;
}

void release()
{
    const std::lock_guard guard(lock);
    held = false;
    changed.notify_all();
}

int waiting()
{
    const std::lock_guard guard(lock);
    return inLookup;
}

}
