#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// A strict single-pass reader of one JSON text that validates all of it but keeps only one string:
// choices[0].<member>.content. It builds no document, which makes it several times faster than
// QJsonDocument for the many small chunks of a streamed answer.
class ChunkJsonScanner {
public:
    enum class Outcome {
        Found,   // the content is a string
        Absent,  // a step of the path is missing or null
        Invalid, // not JSON, not an object, or a step of the path has the wrong type
    };

    struct Result {
        Outcome outcome = Outcome::Invalid;
        QString content;
    };

    // member names the object inside the first choice ("delta" for chunks).
    static Result scan(QByteArrayView json, QByteArrayView member);
};
