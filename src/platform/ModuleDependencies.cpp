#include "platform/ModuleDependencies.h"

#include "platform/Log.h"

#include <QFile>
#include <QRegularExpression>

#include <dlfcn.h>

KIVO_LOGGING_CATEGORY(lcModuleDependencies, ModuleDependencies)

QString ModuleDependencies::listPath(const QString &modulePath)
{
    const QLatin1String suffix(".so");
    const QString stem = modulePath.endsWith(suffix) ? modulePath.chopped(suffix.size()) : modulePath;
    return stem + QStringLiteral(".deps");
}

QList<QByteArray> ModuleDependencies::sonames(const QByteArray &list)
{
    // A file name, not a path (no '/'), not starting with '.' or '-', ending in ".so" with any version
    // numbers after it: "libcurl.so.4", "libstdc++.so.6", "ld-linux-x86-64.so.2".
    static const QRegularExpression soname(QStringLiteral("^[A-Za-z0-9_+][A-Za-z0-9_.+-]*\\.so(\\.[0-9]+)*$"));
    QList<QByteArray> names;
    for (const QByteArray &line : list.split('\n')) {
        const QByteArray name = line.trimmed();
        if (soname.match(QLatin1String(name)).hasMatch())
            names.append(name);
        else if (!name.isEmpty())
            qCDebug(lcModuleDependencies).noquote() << "not a soname, passed over:" << QString::fromUtf8(name);
    }
    return names;
}

int ModuleDependencies::open(const QString &modulePath)
{
    QFile file(listPath(modulePath));
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcModuleDependencies).noquote() << "no list of libraries:" << file.fileName();
        return 0;
    }
    int opened = 0;
    for (const QByteArray &name : sonames(file.readAll())) {
        // Never closed: the module that needs it stays loaded for the process.
        if (dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL)) {
            ++opened;
        } else {
            const char *reason = dlerror();
            qCDebug(lcModuleDependencies).noquote()
                << "library passed over:" << QString::fromUtf8(name) << QString::fromUtf8(reason ? reason : "");
        }
    }
    return opened;
}
