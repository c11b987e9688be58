#pragma once

#include <initializer_list>
#include <string_view>

// Work done beside the GUI thread (parsing answers, highlighting code, freeing memory) must not take the
// processor from it. A thread the system scheduler sees as ordinary preempts the one running on its
// processor when it wakes, and the highlighter's engine wakes its compiler threads in bursts: each such
// preemption held the GUI thread for milliseconds in the middle of a frame. A background thread still gets
// its full share of the processor, and runs on any idle one, but never preempts another thread on waking.
class BackgroundThread {
public:
    // Makes the calling thread a background one and gives it name (at most 15 characters, as tools such
    // as top and perf show it); once per thread, later calls are free. Threads it starts from then on are
    // background threads too. Where the system refuses, the thread stays as it was.
    static void enter(const char *name);

    // Makes the process's threads of these names background threads: threads that a library starts with
    // a policy of its own (the highlighter's engine does so for its compiler and collector threads). Only
    // threads started since the last call are looked at.
    static void adopt(std::initializer_list<std::string_view> names);
};
