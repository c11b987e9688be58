/*
 * Waits at most ten seconds, then returns the standard output read so far as trimmed UTF-8.
 */
#include "support/CommandOutput.h"

#include <QProcess>

QString commandOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}
