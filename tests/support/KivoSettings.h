#pragma once

#include <QString>
#include <QVariantMap>

struct Provider;

// Writes what a kivo process started afterwards in this test's environment reads at start: the provider
// as the one configured and selected, its key in the keyring, and any further settings given.
void writeKivoSettings(const Provider &selected, const QString &key, const QVariantMap &more = {});
