/*
 * Gathers a non-streamed answer body until all of it has arrived, then decodes it and emits
 * finished; it fails on an oversized or undecodable body.
 */
#include "engine/ChatCompletionReply.h"

ChatCompletionReply::ChatCompletionReply(QObject *parent)
    : ChatExchange(parent)
{
}

void ChatCompletionReply::bodyAvailable()
{
    m_answer += readBody();
    // Checked on each read, so a body fails as soon as it passes 32 MiB instead of being buffered
    // to the end.
    if (m_answer.size() > maxAnswerBytes) {
        m_answer.clear();
        fail(OpenAIServiceError::apiError(
            QStringLiteral("The provider's answer is larger than %1 MiB; it was not read.")
                .arg(maxAnswerBytes / (1024 * 1024))));
        return;
    }
    if (!bodyFinished())
        return;
    const std::optional<ChatCompletion> completion = ChatCompletion::decode(m_answer);
    m_answer.clear();
    if (!completion) {
        fail(OpenAIServiceError::apiError(QStringLiteral("The provider's answer could not be decoded.")));
        return;
    }
    markDone();
    Q_EMIT finished(*completion);
}
