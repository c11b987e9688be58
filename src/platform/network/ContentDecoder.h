#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// Decodes an answer's Content-Encoding (gzip, deflate, br) a piece at a time, never making more than
// it is asked for: curl hands over the body as it came, and the reply decodes only as much as its
// reader's buffer takes, so that a small compressed answer cannot grow without bound in memory.
class ContentDecoder {
public:
    virtual ~ContentDecoder() = default;

    // The decoder for a Content-Encoding value; none for "identity" or no value. Any other coding gives
    // none and sets unsupported to the coding as the server named it.
    static std::unique_ptr<ContentDecoder> forCoding(const QByteArray &coding, QString &unsupported);

    // Decodes from the front of input (taking what it used) onto output, adding at most maxOutput
    // bytes (no limit when negative). False when the data is not valid for the coding.
    virtual bool decode(QByteArray &input, QByteArray &output, qint64 maxOutput) = 0;
    // The compressed stream has reached its end.
    virtual bool finished() const = 0;
};
