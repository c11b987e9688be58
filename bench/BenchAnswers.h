#pragma once

// The long answers the benchmarks stream and render: about 150,000 characters of Markdown each, a little
// different for each number, so that no answer is a copy of another.
#include <QString>
#include <QStringList>

namespace BenchAnswers {

constexpr qsizetype answerChars = 150'000;

// The blocks in turn, each numbered from the answer's number, up to answerChars characters.
inline QString cycled(const QStringList &blocks, int number)
{
    QString answer;
    for (int i = 0; answer.size() < answerChars; ++i)
        answer += blocks.at(i % blocks.size()).arg(number * 1000 + i);
    answer.truncate(answerChars);
    return answer;
}

// A Markdown answer of about 150,000 characters: headings, paragraphs, lists and fenced code, as models
// write them; each answer's text differs a little, so no row is a copy of another.
inline QString mixed(int number)
{
    const QStringList blocks{
        QStringLiteral("## Streaming and layout, part %1\n\nA streamed answer arrives in small pieces, and every batch "
                       "of them is shown at once. The view keeps what was already laid out and only measures the "
                       "part that grew, so that a long answer costs no more per batch than a short one.\n\n"),
        QStringLiteral("- The row of answer %1 is updated in place.\n- Rows above it are never touched.\n"
                       "- Scrolling follows new messages, not new text.\n\n"),
        QStringLiteral("```cpp\nint sum_%1(const std::vector<int> &values)\n{\n    int total = 0;\n"
                       "    for (int value : values)\n        total += value;\n    return total;\n}\n```\n\n"),
        QStringLiteral("1. First, question %1 is appended.\n2. Then the empty answer.\n3. Then its text, "
                       "batch by batch, until the stream ends.\n\n"),
    };
    return cycled(blocks, number);
}

// About 150,000 characters with a fenced block of code after every paragraph: about 260 blocks of C++ and
// Python of about 300 characters each, with comments as models write them.
inline QString code(int number)
{
    const QStringList blocks{
        QStringLiteral("Step %1 keeps the values it was given and folds them into one number. It walks the list once, "
                       "adds the even values scaled by the step and takes away the odd ones, so that a caller who "
                       "passes the same list twice gets the same total back, whatever order the values came in.\n\n"),
        QStringLiteral("```cpp\n// Folds the values into one number, starting from seed.\n"
                       "int fold_%1(const std::vector<int> &values, int seed)\n{\n    int total = seed;\n"
                       "    for (int value : values) {\n        if (value %% 2 == 0) // even values count, scaled\n            total += value * %1;\n"
                       "        else\n            total -= value;\n    }\n    return total;\n}\n```\n\n"),
        QStringLiteral("Then, in Python, step %1 reads the result back from the file the first step wrote, trying "
                       "again a few times when the file is still empty, and splits what it finds at its commas, "
                       "the way the writer joined the values, so that both sides agree on the format.\n\n"),
        QStringLiteral("```python\ndef read_%1(path, retries=3):\n    for attempt in range(retries):\n"
                       "        with open(path) as handle:\n            data = handle.read()\n"
                       "        if data:  # the writer joined them with commas\n            return data.split(',')\n"
                       "    raise RuntimeError('empty')\n```\n\n"),
    };
    return cycled(blocks, number);
}

} // namespace BenchAnswers
