#pragma once

class QMimeData;

// Who takes a paste before the input editor inserts it: the chat input turns images and large texts
// into attachments.
class PasteHost {
public:
    virtual ~PasteHost() = default;
    // Gets the data to paste; true when it took the paste, false to let the editor insert it as usual.
    virtual bool takePaste(const QMimeData &data) = 0;
};
