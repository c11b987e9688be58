#pragma once

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class ChatViewModel;
class QFileDialog;
class QMimeData;

// Image picking for the input bar. It draws nothing. On "SelectPhoto" it opens a non-modal file dialog
// for images (several at once); the chat view hands it drops. Every picked or dropped image that decodes
// becomes a pending attachment of the chat view model, with the front application's name as its source
// ("Unknown App" without one); anything else is skipped without a message. Files are decoded off the
// GUI thread and added in their order.
class FilePickerHelper : public QWidget {
    Q_OBJECT
public:
    using NameSource = std::function<std::optional<QString>()>;

    // frontApplicationName names the application in front when an image is added; by default the
    // desktop's (Kivo itself while one of its windows is active).
    explicit FilePickerHelper(ChatViewModel &viewModel, QWidget *parent = nullptr,
                              NameSource frontApplicationName = {});

    // Opens the file dialog, or raises it when it is open already; returns at once.
    void showFilePicker();
    // Test seam: the open file dialog, if any, for tests that pick files in it.
    QFileDialog *openPanel() const;

    // Whether a drag carries something that can become an image: a local image file or image data.
    // Remote URLs never count.
    static bool canHandleDrop(const QMimeData *data);
    // Starts adding every image the drop carries; false (nothing changes) when it carries none.
    static bool handleImageDrop(const QMimeData *data, ChatViewModel &viewModel, NameSource frontApplicationName = {});

    // The source label for an image added now.
    static QString sourceName(const NameSource &frontApplicationName);
    // The files of the dialog's image filter, e.g. "*.png *.jpg …".
    static QStringList imageFilePatterns();

private:
    void addFiles(const QStringList &paths);

    ChatViewModel &m_viewModel;
    NameSource m_frontApplicationName;
    QPointer<QFileDialog> m_panel;
};
