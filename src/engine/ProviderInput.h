#pragma once

#include <QString>
#include <QStringList>

// What a user types or pastes for a provider, checked before it is stored or sent. Keys are often
// pasted with a line break or spaces around them: those are trimmed when a key is saved and when it is
// sent. A line break or another control character inside a key, a model name or a base URL is refused
// with a message that names the field, so that nothing typed can reach the wire as a header of its own.
namespace ProviderInput {

// The key without the whitespace and line breaks around it.
QString trimmedKey(const QString &key);
// True when text holds a control character (C0, DEL, C1) or a line or paragraph separator.
bool hasControlCharacter(const QString &text);

// Why each cannot be used; empty when it can. The key is judged as trimmedKey() leaves it.
QString apiKeyProblem(const QString &key);
// The same for a key to be stored, which also must not be made of spaces and line breaks alone.
QString storedKeyProblem(const QString &key);
QString modelProblem(const QString &model);
// The same for the model a request is about to name (one stored before such names were refused).
QString requestModelProblem(const QString &model);
QString baseURLProblem(const QString &baseURL);
// The first problem of the three (the key as one to store, models in order); empty when there is none.
QString problem(const QString &key, const QString &baseURL, const QStringList &models);

}
