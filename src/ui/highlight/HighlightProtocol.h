#pragma once

#include "ui/highlight/HighlightMarkup.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What Kivo and its highlighting helper (kivo-highlight) say to each other over the helper's standard
// input and output. Each message is a frame: its length (32 bits, big-endian), then that many bytes of
// QDataStream. Kivo sends requests (code and a language, empty for auto-detection); the helper answers
// each with a reply of the same id, in order, and, once it has collected its garbage after the jobs
// stopped, with a notice (a reply of id 0).
class HighlightProtocol {
public:
    // A frame longer than this is taken for a broken stream (a code block is a few hundred kilobytes at most).
    static constexpr qsizetype maxFrameBytes = 64 * 1024 * 1024;
    static constexpr quint64 collectedNotice = 0;

    struct Request {
        quint64 id = 0;
        QString code;
        QString language;
    };
    struct Reply {
        quint64 id = 0;
        std::optional<HighlightMarkup> markup; // nothing for an unknown language or a failure
    };

    static QByteArray frame(const Request &request);
    static QByteArray frame(const Reply &reply);

    enum class Take { Incomplete, Taken, Broken };
    // Takes the first whole frame's payload off the front of buffer.
    static Take takeFrame(QByteArray &buffer, QByteArray &payload);
    static std::optional<Request> readRequest(const QByteArray &payload);
    static std::optional<Reply> readReply(const QByteArray &payload);
};
