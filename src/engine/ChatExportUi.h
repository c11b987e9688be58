#pragma once

#include <QString>

#include <functional>
#include <optional>

// What a chat export asks of the user interface. The chat window supplies it; tests replace it.
class ChatExportUi {
public:
    using FolderChosen = std::function<void(const std::optional<QString> &folder)>;

    virtual ~ChatExportUi() = default;

    // Asks for the export folder, offering defaultName; done gets nothing when the user cancels.
    // done is called at most once, later, and never after this object is gone.
    virtual void chooseExportFolder(const QString &defaultName, FolderChosen done) = 0;
    // Tells the user that an export failed.
    virtual void showExportError(const QString &description) = 0;
    // Tells the user where a finished export is, when the file manager could not show the folder.
    virtual void showExportLocation(const QString &folder) = 0;
};
