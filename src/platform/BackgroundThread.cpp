#include "platform/BackgroundThread.h"

#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>
#endif

void BackgroundThread::enter(const char *name)
{
    thread_local bool entered = false;
    if (entered)
        return;
    entered = true;
#if defined(Q_OS_LINUX)
    // The batch policy: the same weight as an ordinary thread, without preemption on waking. Any thread may
    // take it for itself; threads created afterwards inherit it.
    const sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
    pthread_setname_np(pthread_self(), name);
#else
    Q_UNUSED(name);
#endif
}

void BackgroundThread::adopt(std::initializer_list<std::string_view> names)
{
#if defined(Q_OS_LINUX)
    // Never destroyed: a background thread may still look while the process exits and statics go.
    struct Seen {
        std::mutex mutex;
        std::vector<pid_t> ids; // sorted
    };
    static Seen &state = *new Seen;
    const std::lock_guard lock(state.mutex);
    std::vector<pid_t> &seen = state.ids;
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks)
        return;
    // A thread just started bears the name of the thread that started it until it names itself: it is
    // looked at again next time.
    char own[16] = {};
    pthread_getname_np(pthread_self(), own, sizeof own);
    std::vector<pid_t> present;
    while (const dirent *entry = readdir(tasks)) {
        const pid_t id = pid_t(std::atoi(entry->d_name));
        if (id <= 0)
            continue;
        if (std::binary_search(seen.cbegin(), seen.cend(), id)) {
            present.push_back(id);
            continue;
        }
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%d/comm", int(id));
        const int file = open(path, O_RDONLY | O_CLOEXEC);
        if (file < 0)
            continue; // ended meanwhile
        char name[32];
        const ssize_t length = read(file, name, sizeof name);
        close(file);
        const std::string_view found(name, size_t(std::max<ssize_t>(length, 0)));
        const std::string_view trimmed = found.substr(0, found.find('\n'));
        if (trimmed == std::string_view(own) && id != pid_t(gettid()))
            continue;
        present.push_back(id);
        if (std::find(names.begin(), names.end(), trimmed) != names.end()) {
            const sched_param param{};
            sched_setscheduler(id, SCHED_BATCH, &param);
        }
    }
    closedir(tasks);
    std::sort(present.begin(), present.end());
    seen = std::move(present);
#else
    Q_UNUSED(names);
#endif
}
