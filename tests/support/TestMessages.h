#pragma once

#include "engine/Message.h"

#include <QString>

// Messages for filling a conversation directly, without a provider.
namespace TestMessages {

// A message of that role and text, with a fresh identifier, stamped now.
Message message(MessageRole role, const QString &content);

}
