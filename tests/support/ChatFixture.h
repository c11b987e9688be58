#pragma once

#include "engine/ChatViewModel.h"
#include "engine/OpenAIService.h"
#include "engine/PersonaManager.h"
#include "engine/UserDefaults.h"
#include "support/FakeProvider.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <chrono>

// A chat view model talking to a FakeProvider, with its own settings file and persona store, and a
// streaming clock that advances by clockStep on every read (60 ms: every chunk is written at once).
struct ChatFixture {
    ChatFixture();

    // How long the provider may stay silent before a request fails.
    void setRequestTimeout(std::chrono::milliseconds timeout);
    // Types text into the input and sends it.
    void send(const QString &text);
    // Sends text and waits until its answer has ended; false on timeout.
    bool exchange(const QString &text, const QString &answer);
    // The head of a 200 event stream and one chunk per text, each written delayMs after the
    // previous one; the caller ends it.
    static FakeProvider::Answer slowStream(const QList<QString> &texts, int delayMs);
    // An empty 200 event stream whose first byte comes only after delayMs.
    static FakeProvider::Answer silentFor(int delayMs);
    // The chat messages of the nth request the provider received.
    QJsonArray requestMessages(qsizetype n) const;
    const Message &last() const { return viewModel.messages().last(); }
    // Points the chat at the fake provider (again, after a test pointed it elsewhere).
    void configure();

    QTemporaryDir dir;
    UserDefaults defaults;
    PersonaManager personas;
    OpenAIService service;
    FakeProvider provider;
    ChatViewModel viewModel;
    std::chrono::nanoseconds clockNow{};
    std::chrono::nanoseconds clockStep = std::chrono::milliseconds(60);
};
