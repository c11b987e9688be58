#pragma once

#include <QString>
#include <QUrl>

// The one rule for links Kivo hands to the desktop: http and https with a host, and mailto (its address
// with a subject, a body and cc only), scheme compared case-insensitively. Everything else (file, javascript, data, custom schemes, relative links)
// is never opened. Every place that opens a link goes through here.
class LinkOpener {
public:
    LinkOpener() = delete;

    // Judged on the address as written (a link from a message or a feed).
    static bool isAllowed(const QString &url);
    static bool isAllowed(const QUrl &url);
    // Hands an allowed link to the desktop's handler, as opened() gives it; returns whether it did.
    static bool open(const QString &url);
    static bool open(const QUrl &url);
    // The link as it is handed over. A mailto link keeps its address and only the subject, body and cc
    // fields: anything else (attach, bcc, headers a mail program may act on) is dropped, since a link
    // in an answer may be written by whatever the model read.
    static QUrl opened(const QUrl &url);
};
