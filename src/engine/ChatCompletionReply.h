#pragma once

#include "engine/ChatCompletion.h"
#include "engine/ChatExchange.h"

// A chat completion that is not streamed, started by OpenAIService::sendChat(). Emits exactly one
// of finished() or failed() on the main thread after the call that created it has returned;
// nothing after abort().
class ChatCompletionReply : public ChatExchange {
    Q_OBJECT
public:
    // A non-streamed answer larger than this fails instead of being read on.
    static constexpr qsizetype maxAnswerBytes = 32 * 1024 * 1024;

    explicit ChatCompletionReply(QObject *parent = nullptr);

Q_SIGNALS:
    void finished(const ChatCompletion &completion);

protected:
    void bodyAvailable() override;

private:
    friend class OpenAIService;

    QByteArray m_answer;
};
