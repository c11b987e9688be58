#pragma once

#include <QLoggingCategory>

// Declares a logging category "llc.brask.Kivo.<TypeName>" for one source file.
// Never log API keys, Authorization headers, request or response bodies, captured text or clipboard contents.
#define KIVO_LOGGING_CATEGORY(variable, TypeName) \
    Q_LOGGING_CATEGORY(variable, "llc.brask.Kivo." #TypeName)
