/*
 * Validates one JSON document in a single pass and, along the way, extracts the string at
 * choices[0].<member>.content, where member is supplied by the caller. Any syntax error, a root
 * that is not an object, or bytes after the root yields a default-constructed Result. Otherwise
 * the outcome is Found with the decoded text, Absent when part of the path is missing or null, or
 * Invalid when a part has the wrong type. A Step tells each nested value how far along the path it
 * stands; off-path values are still fully validated, but anything they produce goes into a
 * throwaway Result.
 */
#include "engine/ChunkJsonScanner.h"

namespace {
using Outcome = ChunkJsonScanner::Outcome;
using Result = ChunkJsonScanner::Result;

// Objects and arrays each add one level of depth; once depth goes past this limit the whole scan
// fails.
constexpr int maxDepth = 1024;

// Where along the path a value stands.
enum class Step { Elsewhere, Root, Choices, FirstChoice, Member, Content };

class Scanner {
public:
    Scanner(QByteArrayView json, QByteArrayView member)
        : m_p(json.data())
        , m_end(json.data() + json.size())
        , m_member(member)
    {
    }

    Result run()
    {
        skipSpace();
        if (m_p == m_end || *m_p != '{')
            return {};
        // Starting at Absent means a valid object with no "choices" key reports Absent.
        Result result{Outcome::Absent, {}};
        if (!value(Step::Root, result, 0))
            return {};
        skipSpace();
        // Anything other than whitespace after the root makes the document invalid.
        return m_p == m_end ? result : Result{};
    }

private:
    void skipSpace()
    {
        // These four characters are the only whitespace JSON allows.
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    bool consume(char c)
    {
        skipSpace();
        if (m_p == m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }

    // Parses one value; for the steps of the path, sets result from what it finds.
    bool value(Step step, Result &result, int depth)
    {
        skipSpace();
        if (m_p == m_end || depth > maxDepth)
            return false;
        const char c = *m_p;
        // Each on-path value resets result as it is reached, so a later duplicate key overrides an
        // earlier one. With member "delta", {"choices":[{"delta":{"content":"Hi"}}]} gives Found
        // "Hi". A "content" of null gives Absent, a "choices" that is an object gives Invalid, and
        // a null first choice also gives Invalid, because null is excused at every step except
        // FirstChoice.
        if (step != Step::Elsewhere && step != Step::Root) {
            const bool isNull = c == 'n';
            const bool fits = (step == Step::Choices && c == '[') || (step == Step::FirstChoice && c == '{')
                || (step == Step::Member && c == '{') || (step == Step::Content && c == '"');
            result = {isNull && step != Step::FirstChoice ? Outcome::Absent : fits ? Outcome::Absent : Outcome::Invalid,
                      {}};
        }
        switch (c) {
        case '{':
            return object(step, result, depth + 1);
        case '[':
            return array(step, result, depth + 1);
        case '"':
            // String values off the content step are only validated, never decoded.
            if (step != Step::Content)
                return string(nullptr);
            if (!string(&result.content))
                return false;
            result.outcome = Outcome::Found;
            return true;
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            // Any other leading character goes to number(), so an unexpected '}' or ']' fails
            // there for lack of digits.
            return number();
        }
    }

    // The member key is matched only directly inside the first choice, so the same key anywhere
    // else is ignored.
    Step memberStep(Step parent, QByteArrayView key) const
    {
        if (parent == Step::Root && key == "choices")
            return Step::Choices;
        if (parent == Step::FirstChoice && key == m_member)
            return Step::Member;
        if (parent == Step::Member && key == "content")
            return Step::Content;
        return Step::Elsewhere;
    }

    bool object(Step step, Result &result, int depth)
    {
        ++m_p;
        if (consume('}'))
            return true;
        do {
            skipSpace();
            // string() leaves m_p just past the closing quote, which is why the key's length is
            // m_p - 1 - keyStart.
            const char *keyStart = m_p + 1;
            if (m_p == m_end || *m_p != '"' || !string(nullptr))
                return false;
            // Keys of the path contain no escapes, so the raw bytes can be compared.
            const QByteArrayView key(keyStart, m_p - 1 - keyStart);
            if (!consume(':'))
                return false;
            // Once a value is off the path, every value nested inside it stays off the path as
            // well.
            const Step child = step == Step::Elsewhere ? Step::Elsewhere : memberStep(step, key);
            Result ignored;
            // A repeated key replaces what an earlier one gave, as in QJsonObject.
            if (!value(child, child == Step::Elsewhere ? ignored : result, depth))
                return false;
        } while (consume(','));
        return consume('}');
    }

    bool array(Step step, Result &result, int depth)
    {
        ++m_p;
        // An empty choices array keeps the Absent set on entry.
        if (consume(']'))
            return true;
        bool first = true;
        do {
            Result ignored;
            // Only element 0 of choices lies on the path.
            const bool onPath = first && step == Step::Choices;
            if (!value(onPath ? Step::FirstChoice : Step::Elsewhere, onPath ? result : ignored, depth))
                return false;
            first = false;
        } while (consume(','));
        return consume(']');
    }

    bool literal(const char *word)
    {
        // The dispatch has only seen the first letter, so the whole word is checked here; "nul"
        // fails.
        for (; *word; ++word, ++m_p) {
            if (m_p == m_end || *m_p != *word)
                return false;
        }
        return true;
    }

    bool digits()
    {
        const char *start = m_p;
        while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return m_p != start;
    }

    // As lenient as QJsonDocument: "1." and ".5" pass, "-", "." and "1e" do not.
    bool number()
    {
        if (m_p != m_end && *m_p == '-')
            ++m_p;
        bool mantissa = false;
        // A leading zero is taken alone, so in "01" the 1 is left over and the enclosing object or
        // array fails to parse.
        if (m_p != m_end && *m_p == '0') {
            ++m_p;
            mantissa = true;
        } else {
            mantissa = digits();
        }
        if (m_p != m_end && *m_p == '.') {
            ++m_p;
            // Digits on either side of the point count, so ".5" and "1." pass while "." alone
            // fails.
            mantissa = digits() || mantissa;
        }
        if (!mantissa)
            return false;
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            // An exponent must have at least one digit, so "1e" and "1e+" fail.
            return digits();
        }
        return true;
    }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // One UTF-8 sequence starting at m_p (a byte >= 0x80); false when malformed.
    bool utf8Sequence()
    {
        const auto lead = static_cast<unsigned char>(*m_p);
        int length = 0;
        char32_t code = 0;
        // Starting lead bytes at C2 rules out overlong two-byte forms, and capping them at F4
        // rules out code points far beyond the range.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        // The whole sequence must fit before the end of the input.
        if (m_end - m_p < length)
            return false;
        for (int i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(m_p[i]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // For example, E0 80 80 decodes to 0, which is below 0x800 and so rejected as overlong;
        // encoded surrogates are rejected too.
        const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        m_p += length;
        return true;
    }

    // Parses a string starting at its opening quote; decodes it into out when given. Like
    // QJsonDocument it lets control characters through but not malformed UTF-8.
    bool string(QString *out)
    {
        ++m_p;
        const char *start = m_p;
        // Plain strings skip the escape decoding and are converted straight from UTF-8.
        bool plain = true; // no escapes: the bytes are the text
        while (m_p != m_end && *m_p != '"') {
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '\\') {
                plain = false;
                if (!escape(nullptr))
                    return false;
            } else if (c >= 0x80) {
                if (!utf8Sequence())
                    return false;
            } else {
                ++m_p;
            }
        }
        // An unterminated string fails.
        if (m_p == m_end)
            return false;
        const char *stop = m_p;
        ++m_p;
        if (out)
            *out = plain ? QString::fromUtf8(start, stop - start) : decode(start, stop);
        return true;
    }

    // Reads an escape at m_p (a backslash); appends its UTF-16 unit to out when given. An unknown
    // escaped ASCII character stands for itself, as in QJsonDocument.
    bool escape(QString *out)
    {
        ++m_p;
        if (m_p == m_end)
            return false;
        char16_t unit = 0;
        switch (*m_p) {
        case '"': unit = u'"'; break;
        case '\\': unit = u'\\'; break;
        case '/': unit = u'/'; break;
        case 'b': unit = u'\b'; break;
        case 'f': unit = u'\f'; break;
        case 'n': unit = u'\n'; break;
        case 'r': unit = u'\r'; break;
        case 't': unit = u'\t'; break;
        case 'u':
            // m_p sits on 'u', so it and four hex digits need five bytes.
            if (m_end - m_p < 5)
                return false;
            for (int i = 1; i <= 4; ++i) {
                const int digit = hexValue(m_p[i]);
                if (digit < 0)
                    return false;
                unit = char16_t((unit << 4) | digit);
            }
            // Together with the increment after the switch, this moves past the fourth hex digit.
            m_p += 4;
            break;
        default:
            // A backslash followed by a non-ASCII byte fails rather than standing for itself.
            if (static_cast<unsigned char>(*m_p) >= 0x80)
                return false;
            unit = char16_t(*m_p);
        }
        ++m_p;
        if (out)
            out->append(QChar(unit));
        return true;
    }

    // The text of a validated string body that holds escapes.
    static QString decode(const char *start, const char *stop)
    {
        QString text;
        text.reserve(stop - start);
        // An inner Scanner walks the already validated body, so escape() cannot fail here and its
        // result is ignored. The runs between backslashes are appended as UTF-8 text.
        Scanner inner(QByteArrayView(start, stop - start), {});
        while (inner.m_p != inner.m_end) {
            const char *run = inner.m_p;
            while (inner.m_p != inner.m_end && *inner.m_p != '\\')
                ++inner.m_p;
            text.append(QString::fromUtf8(run, inner.m_p - run));
            if (inner.m_p != inner.m_end)
                inner.escape(&text);
        }
        return text;
    }

    const char *m_p;
    const char *m_end;
    QByteArrayView m_member;
};
}

ChunkJsonScanner::Result ChunkJsonScanner::scan(QByteArrayView json, QByteArrayView member)
{
    return Scanner(json, member).run();
}
