#pragma once

#include <QString>
#include <QStringList>

// Runs a program to its end (10 s at most) and returns its standard output, trimmed.
QString commandOutput(const QString &program, const QStringList &arguments);
