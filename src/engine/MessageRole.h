#pragma once

// Who wrote a message. The role names sent to a provider are chosen by the request conversion.
enum class MessageRole { User, Assistant, System };
