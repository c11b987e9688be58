#pragma once

#include <QString>

// A name lookup that hangs, without a name server: the test executable defines getaddrinfo() itself
// (a deliberate seam; the test's link exports it, so that libcurl's resolver thread calls it in place of
// the C library's). A lookup of a name under StalledNameLookup::domain waits while the lookups are
// held and then fails as "not found"; every other name goes to the C library. No lookup of a name under
// the domain ever leaves the process, so a test that uses it stays on this machine.
namespace StalledNameLookup {

inline constexpr char domain[] = "stalled-lookup.test";

// True when this process's lookups go through the seam: a test must not send to a name under the domain
// otherwise.
bool isInPlace();
// A host name under the domain.
QString host(const QString &label = QStringLiteral("provider"));

// From now on lookups of names under the domain wait until release().
void hold();
// Lets every waiting lookup end (as "not found"), and the ones to come end at once.
void release();
// Lookups of names under the domain waiting now.
int waiting();

}
