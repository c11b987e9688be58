/*
 * Builds four providers through ChatWindowFixture::makeProvider, hands all of them to the fixture
 * with OpenAI active, and adds three personas unless told not to.
 */
#include "support/SelectorStores.h"

#include "support/ChatWindowFixture.h"

SelectorStores::SelectorStores(ChatWindowFixture &fixture, bool withPersonas)
    : openAI(ChatWindowFixture::makeProvider(
          QStringLiteral("OpenAI"), false,
          {QStringLiteral("gpt-4o"), QStringLiteral("gpt-4o-mini"), QStringLiteral("o3")}, QStringLiteral("gpt-4o-mini")))
    , openRouter(ChatWindowFixture::makeProvider(QStringLiteral("OpenRouter"), false,
                                                 {QStringLiteral("openai/gpt-4.1"),
                                                  QStringLiteral("anthropic/claude-sonnet-4"),
                                                  QStringLiteral("meta/llama-3")}))
    , ollama(ChatWindowFixture::makeProvider(QStringLiteral("Local Ollama"), true, {}))
    , proxy(ChatWindowFixture::makeProvider(QStringLiteral("My Proxy"), true,
                                            {QStringLiteral("GPT-5"), QStringLiteral("mistral-large")}))
{
    // openAI.id names the active provider among the four handed over in this order.
    fixture.setProviders({openAI, openRouter, ollama, proxy}, openAI.id);
    if (withPersonas) {
        fixture.addPersona(QStringLiteral("Translator"), false);
        // Only Code Reviewer is passed true, the persona marked as selected.
        fixture.addPersona(QStringLiteral("Code Reviewer"), true);
        fixture.addPersona(QStringLiteral("Zen Monk"), false);
    }
}
