/*
 * Runs the export's dialogs without blocking. The folder dialog and the error box open
 * window-modal through open(), and the location notice is shown non-modal. Each deletes itself on
 * close, while a QPointer member tracks it. Each is parented to hostWindow(): the window beneath
 * any of these dialogs, or else the first visible main window.
 */
#include "ui/chat/ExportPanel.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <algorithm>

ExportPanel::ExportPanel(QObject *parent) : QObject(parent) {}

ExportPanel::~ExportPanel()
{
    // Boxes that have already closed are null here, and deleting null does nothing.
    delete m_dialog;
    delete m_errorBox;
    delete m_locationBox;
}

namespace {
// Any file dialog or message box counts here, not only the ones this panel opened.
bool isOwnDialog(const QWidget *w)
{
    return qobject_cast<const QFileDialog *>(w) || qobject_cast<const QMessageBox *>(w);
}

// The folder dialog: accepting the name of an existing folder chooses that folder for the export. The
// plain dialog would open it instead, so an existing folder could never be reused.
class ExportFolderDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QStringList files = selectedFiles();
        const QFileInfo chosen(files.value(0));
        // An empty name leaves the dialog's current folder selected: that is no choice.
        if (files.size() == 1 && chosen.isDir() && chosen.absoluteFilePath() != directory().absolutePath()) {
            QDialog::accept();
            return;
        }
        // A new name, or a path to move to, gets the plain dialog's handling.
        QFileDialog::accept();
    }
};
}

QWidget *ExportPanel::hostWindow()
{
    QWidget *active = QApplication::activeWindow();
    // A box opened while such a dialog is active is parented to the window beneath that dialog,
    // not to the dialog itself.
    while (active && isOwnDialog(active))
        active = active->parentWidget() ? active->parentWidget()->window() : nullptr;
    if (active)
        return active;
    // With no active window, the first visible top-level window that is not such a dialog hosts
    // the box; with none at all, the box gets no parent.
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto visible = std::find_if(windows.begin(), windows.end(),
                                      [](QWidget *w) { return w->isVisible() && w->isWindow() && !isOwnDialog(w); });
    return visible != windows.end() ? *visible : nullptr;
}

void ExportPanel::chooseExportFolder(const QString &defaultName, FolderChosen done)
{
    // The open dialog is brought forward, and the new request is answered at once; the first
    // request keeps its own callback.
    if (m_dialog) {
        m_dialog->raise();
        done(std::nullopt);
        return;
    }
    auto *dialog = new ExportFolderDialog(hostWindow(), QStringLiteral("Export Chat"), QDir::homePath());
    m_dialog = dialog;
    // Once the dialog is deleted, m_dialog becomes null, so the next request opens a fresh dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // The accept() override above only takes effect in Qt's own widget dialog.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // The overwrite question would block in a nested event loop; a file of that name fails the export
    // with its own message instead.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    // Save mode with AnyFile lets the user type the name of a folder that does not exist yet.
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setLabelText(QFileDialog::FileName, QStringLiteral("Export folder name:"));
    dialog->selectFile(defaultName);
    // The callback gets the first selected path only when the dialog was accepted with a non-empty
    // one; every other ending gives nullopt.
    connect(dialog, &QDialog::finished, this, [dialog, done = std::move(done)](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty() && !files.constFirst().isEmpty())
            done(files.constFirst());
        else
            done(std::nullopt);
    });
    // open() returns at once; the result arrives only through finished.
    dialog->open();
}

void ExportPanel::showExportError(const QString &description)
{
    // A new error replaces any error box still showing.
    delete m_errorBox;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Export Failed"), description, QMessageBox::Ok,
                                hostWindow());
    m_errorBox = box;
    // The description is shown as plain text, never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

void ExportPanel::showExportLocation(const QString &folder)
{
    delete m_locationBox;
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Export Chat"),
                                QStringLiteral("The folder could not be opened. The chat was exported to:\n%1")
                                    .arg(QDir::toNativeSeparators(folder)),
                                QMessageBox::Ok, hostWindow());
    m_locationBox = box;
    box->setTextFormat(Qt::PlainText);
    // The path can be selected with the mouse and copied.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Non-modal, and shown with show() rather than open(), so the notice blocks no window.
    box->setWindowModality(Qt::NonModal);
    box->show();
}
