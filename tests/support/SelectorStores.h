#pragma once

#include "engine/Provider.h"

struct ChatWindowFixture;

// The stores the selector is checked with: OpenAI [gpt-4o, gpt-4o-mini, o3] with gpt-4o-mini selected and
// active, OpenRouter [openai/gpt-4.1, anthropic/claude-sonnet-4, meta/llama-3], a custom "Local Ollama"
// without models and a custom "My Proxy" [GPT-5, mistral-large]; the personas Translator, Code Reviewer
// (selected) and Zen Monk.
struct SelectorStores {
    explicit SelectorStores(ChatWindowFixture &fixture, bool withPersonas = true);

    Provider openAI;
    Provider openRouter;
    Provider ollama;
    Provider proxy;
};
