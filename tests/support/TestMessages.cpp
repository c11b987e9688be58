/*
 * Builds a conversation message of the given role and text, with a fresh random UUID and the
 * current time.
 */
#include "support/TestMessages.h"

#include <QDateTime>
#include <QUuid>

namespace TestMessages {

Message message(MessageRole role, const QString &content)
{
    Message m;
    m.id = QUuid::createUuid();
    m.role = role;
    m.content = content;
    m.timestamp = QDateTime::currentDateTime();
    return m;
}

}
