/*
 * Checks what a user entered for a provider before it is stored or sent. Each check returns a
 * message naming the field, or an empty string when the value passes, and problem() runs them in a
 * fixed order and stops at the first message.
 */
#include "engine/ProviderInput.h"

#include <algorithm>

namespace ProviderInput {

QString trimmedKey(const QString &key)
{
    return key.trimmed();
}

bool hasControlCharacter(const QString &text)
{
    // Other_Control covers tabs, C0, DEL and C1, and the two separator categories add the Unicode
    // line and paragraph separators; ordinary spaces pass.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        const QChar::Category category = c.category();
        return category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph;
    });
}

QString apiKeyProblem(const QString &key)
{
    if (!hasControlCharacter(trimmedKey(key)))
        return {};
    return QStringLiteral("The API Key field holds a line break or another control character inside the key. "
                          "Paste the key again.");
}

QString storedKeyProblem(const QString &key)
{
    // A non-empty key that trims to nothing is refused, while an empty key passes: " \n" gives
    // this message, and "" gives none.
    if (!key.isEmpty() && trimmedKey(key).isEmpty())
        return QStringLiteral("The API Key field holds only spaces or line breaks. Paste the key again.");
    return apiKeyProblem(key);
}

QString modelProblem(const QString &model)
{
    if (!hasControlCharacter(model))
        return {};
    return QStringLiteral("A model name holds a line break or another control character. Type the model's name "
                          "again.");
}

QString requestModelProblem(const QString &model)
{
    if (!hasControlCharacter(model))
        return {};
    return QStringLiteral("The model name holds a line break or another control character, so the request was not "
                          "sent. Edit the provider in Settings and type the model's name again.");
}

QString baseURLProblem(const QString &baseURL)
{
    if (!hasControlCharacter(baseURL))
        return {};
    return QStringLiteral("The Base URL field holds a line break or another control character. Type the address "
                          "again.");
}

QString problem(const QString &key, const QString &baseURL, const QStringList &models)
{
    QString found = storedKeyProblem(key);
    if (found.isEmpty())
        found = baseURLProblem(baseURL);
    // found is checked before each model, so once the key or base URL has a problem, no model is
    // examined.
    for (const QString &model : models) {
        if (!found.isEmpty())
            break;
        found = modelProblem(model);
    }
    return found;
}

}
