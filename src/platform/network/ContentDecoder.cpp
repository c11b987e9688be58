/*
 * Turns a Content-Encoding name into a decoder and decodes gzip, deflate and brotli bodies a piece
 * at a time, writing output in steps of at most stepBytes until the caller's limit is reached.
 * ZlibDecoder waits for the first bytes before setting up zlib, so that it can tell a zlib-wrapped
 * deflate stream from a bare one. BrotliDecoder keeps one brotli state for its whole life. Both
 * remove from input only what the library consumed, and both count bytes after the end of the
 * stream as invalid.
 */
#include "platform/network/ContentDecoder.h"

#include <brotli/decode.h>
#include <zlib.h>

#include <algorithm>

namespace {

// Output is made in steps of this much, so that a limit is passed by less than a step.
constexpr qint64 stepBytes = 16 * 1024;

// How much the next step may write: a full step when there is no limit, otherwise what the limit
// leaves. With maxOutput 40000 and 30000 already made in this call, the step is 10000; at or past
// the limit it is zero or less, and both decoders stop.
qint64 room(const QByteArray &output, qint64 start, qint64 maxOutput)
{
    const qint64 made = output.size() - start;
    return maxOutput < 0 ? stepBytes : std::min(stepBytes, maxOutput - made);
}

// gzip, or deflate in its zlib wrapping (or bare, as some servers send it).
class ZlibDecoder final : public ContentDecoder {
public:
    explicit ZlibDecoder(bool gzip)
        : m_gzip(gzip)
    {
    }
    ~ZlibDecoder() override
    {
        if (m_started)
            inflateEnd(&m_stream);
    }

    bool decode(QByteArray &input, QByteArray &output, qint64 maxOutput) override
    {
        if (!m_started) {
            if (input.isEmpty())
                return true;
            // A zlib header: compression method 8 and a check sum over its two bytes.
            const bool wrapped = input.size() < 2
                || ((uchar(input.at(0)) & 0x0f) == 8 && ((uchar(input.at(0)) << 8) | uchar(input.at(1))) % 31 == 0);
            // Fewer than two bytes are taken as zlib-wrapped. For example 0x78 0x9c: the low four
            // bits are 8, and 0x789c is 30876 = 31 × 996, so it counts as wrapped. The windowBits
            // follow zlib's convention: 15+16 reads gzip, 15 a zlib wrapper, -15 bare deflate.
            const int windowBits = m_gzip ? 15 + 16 : (wrapped ? 15 : -15);
            if (inflateInit2(&m_stream, windowBits) != Z_OK)
                return false;
            m_started = true;
        }
        const qint64 start = output.size();
        qsizetype used = 0;
        while (!m_finished && used < input.size()) {
            const qint64 step = room(output, start, maxOutput);
            if (step <= 0)
                break;
            const qsizetype before = output.size();
            output.resize(before + step);
            m_stream.next_in = reinterpret_cast<Bytef *>(input.data() + used);
            m_stream.avail_in = uInt(input.size() - used);
            m_stream.next_out = reinterpret_cast<Bytef *>(output.data() + before);
            m_stream.avail_out = uInt(step);
            const int result = inflate(&m_stream, Z_NO_FLUSH);
            // zlib reports what it left unread and unwritten; output is cut back to the bytes
            // actually produced.
            used = input.size() - qsizetype(m_stream.avail_in);
            output.resize(before + step - qsizetype(m_stream.avail_out));
            // Z_BUF_ERROR with output room left means zlib cannot go on without more input, so the
            // loop ends; with the room used up, it goes round for another step.
            if (result == Z_STREAM_END)
                m_finished = true;
            else if (result != Z_OK && result != Z_BUF_ERROR)
                return false;
            else if (result == Z_BUF_ERROR && m_stream.avail_out != 0)
                break;
        }
        // Only consumed bytes leave input; the rest is offered again on the next call.
        input.remove(0, used);
        // Nothing may follow the end of the stream.
        return !(m_finished && !input.isEmpty());
    }

    bool finished() const override { return m_finished; }

private:
    bool m_gzip;
    bool m_started = false;
    bool m_finished = false;
    z_stream m_stream{};
};

class BrotliDecoder final : public ContentDecoder {
public:
    BrotliDecoder()
        : m_state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr))
    {
    }
    ~BrotliDecoder() override { BrotliDecoderDestroyInstance(m_state); }

    // brotli is called even on empty input and ends the loop itself by asking for more input; a
    // result asking for more output goes round for another step. If creating the instance failed,
    // every call returns false.
    bool decode(QByteArray &input, QByteArray &output, qint64 maxOutput) override
    {
        const qint64 start = output.size();
        size_t availableIn = size_t(input.size());
        const uint8_t *nextIn = reinterpret_cast<const uint8_t *>(input.constData());
        bool valid = m_state != nullptr;
        while (valid && !m_finished) {
            const qint64 step = room(output, start, maxOutput);
            if (step <= 0)
                break;
            const qsizetype before = output.size();
            output.resize(before + step);
            size_t availableOut = size_t(step);
            uint8_t *nextOut = reinterpret_cast<uint8_t *>(output.data() + before);
            const BrotliDecoderResult result =
                BrotliDecoderDecompressStream(m_state, &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
            output.resize(before + step - qsizetype(availableOut));
            if (result == BROTLI_DECODER_RESULT_SUCCESS)
                m_finished = true;
            else if (result == BROTLI_DECODER_RESULT_ERROR)
                valid = false;
            else if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
                break;
        }
        input.remove(0, input.size() - qsizetype(availableIn));
        return valid && !(m_finished && !input.isEmpty());
    }

    bool finished() const override { return m_finished; }

private:
    BrotliDecoderState *m_state;
    bool m_finished = false;
};

}

std::unique_ptr<ContentDecoder> ContentDecoder::forCoding(const QByteArray &coding, QString &unsupported)
{
    const QByteArray name = coding.trimmed().toLower();
    // Names are compared trimmed and lower-cased, so " GZIP " picks the gzip decoder. A list such
    // as "gzip, br" matches no name and is reported as unsupported.
    if (name.isEmpty() || name == "identity")
        return nullptr;
    if (name == "gzip" || name == "x-gzip")
        return std::make_unique<ZlibDecoder>(true);
    if (name == "deflate")
        return std::make_unique<ZlibDecoder>(false);
    if (name == "br")
        return std::make_unique<BrotliDecoder>();
    unsupported = QString::fromLatin1(coding.trimmed());
    return nullptr;
}
