/*
 * Replaces a secret in text with the mask, trying the secret as given and then trimmed.
 */
#include "ui/settings/providers/SecretRedaction.h"

#include <QStringList>

namespace SecretRedaction {

namespace {

constexpr qsizetype shortSecret = 4;

bool isWordCharacter(const QString &text, qsizetype index)
{
    return index >= 0 && index < text.size() && text.at(index).isLetterOrNumber();
}

QString masked(QString text, const QString &secret)
{
    // For example, the secret "ab" is masked in "ab: invalid" but left inside "about", where a
    // letter follows; secrets of four or more characters are masked anywhere.
    const bool wholeWordsOnly = secret.size() < shortSecret;
    qsizetype from = 0;
    while ((from = text.indexOf(secret, from)) >= 0) {
        const qsizetype end = from + secret.size();
        if (wholeWordsOnly && (isWordCharacter(text, from - 1) || isWordCharacter(text, end))) {
            // Skipping past the match keeps the search moving forward.
            from = end;
            continue;
        }
        text.replace(from, secret.size(), mask);
        // The search resumes after the inserted mask, so the mask itself is not searched.
        from += mask.size();
    }
    return text;
}

}

QString redacted(const QString &text, const QString &secret)
{
    QString result = text;
    QStringList secrets{secret};
    // Both forms are masked, so a key stored with surrounding spaces is also hidden where it
    // appears trimmed.
    if (secret.trimmed() != secret)
        secrets.append(secret.trimmed());
    for (const QString &s : std::as_const(secrets)) {
        // An empty or blank secret is skipped, because indexOf would match an empty string at
        // every position.
        if (!s.trimmed().isEmpty())
            result = masked(result, s);
    }
    return result;
}

}
