/*
 * Maps each error kind to user text: API messages stay unchanged, transport failures get a prefix,
 * and not-configured falls through to a fixed sentence.
 */
#include "engine/OpenAIServiceError.h"

QString OpenAIServiceError::description() const
{
    switch (m_kind) {
    case Kind::ApiError:
        return m_detail;
    case Kind::Transport:
        return QStringLiteral("Failed to communicate with OpenAI Compatible API: ") + m_detail;
    case Kind::NotConfigured:
        break;
    }
    return QStringLiteral("OpenAI service is not configured");
}
