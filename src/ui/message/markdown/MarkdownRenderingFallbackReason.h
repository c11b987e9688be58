#pragma once

// Why a message text is shown as plain text instead of rendered Markdown.
// "Deep List" and "Large Markdown" badges name these.
enum class MarkdownRenderingFallbackReason { DeeplyNestedList, ExcessiveInlineContent };
