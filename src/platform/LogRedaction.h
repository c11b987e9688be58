#pragma once

#include <QString>
#include <QUrl>

// Keeps what a URL may carry beyond its location out of log lines and error texts: user info, path,
// query and fragment can hold keys ("?key=..."), account names or tokens.
namespace LogRedaction {

// scheme://host:port (the port only when the URL names one).
QString location(const QUrl &url);
// text with every URL in it cut down to its location.
QString withoutUrlDetails(const QString &text);

}
