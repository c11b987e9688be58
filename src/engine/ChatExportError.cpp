/*
 * Builds each kind of export error with its user-facing text, and keeps a UTF-8 copy so that
 * what() returns a pointer that lives as long as the error.
 */
#include "engine/ChatExportError.h"

// m_what is encoded once here; encoding inside what() would hand out a pointer into a temporary.
ChatExportError::ChatExportError(Kind kind, const QString &description)
    : m_kind(kind), m_description(description), m_what(description.toUtf8())
{
}

ChatExportError ChatExportError::failedToWriteFile(const QString &fileName)
{
    return {Kind::FailedToWriteFile, QStringLiteral("Failed to write file: ") + fileName};
}

ChatExportError ChatExportError::failedToExportImage(int imageNumber)
{
    return {Kind::FailedToExportImage, QStringLiteral("Failed to export image ") + QString::number(imageNumber)};
}

ChatExportError ChatExportError::noMessages()
{
    return {Kind::NoMessages, QStringLiteral("No messages to export")};
}

ChatExportError ChatExportError::exportCancelled()
{
    return {Kind::ExportCancelled, QStringLiteral("Export cancelled")};
}

ChatExportError ChatExportError::failedToCreateDirectory()
{
    return {Kind::FailedToCreateDirectory, QStringLiteral("Failed to create export directory")};
}

ChatExportError ChatExportError::fileSystem(const QString &systemDescription)
{
    // The system's text is used verbatim, with no prefix added.
    return {Kind::FileSystem, systemDescription};
}

const char *ChatExportError::what() const noexcept
{
    return m_what.constData();
}
