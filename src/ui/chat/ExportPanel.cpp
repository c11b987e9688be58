#include "ui/chat/ExportPanel.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include <algorithm>

ExportPanel::ExportPanel(QObject *parent) : QObject(parent) {}

ExportPanel::~ExportPanel()
{
    delete m_dialog;
    delete m_errorBox;
}

namespace {
bool isOwnDialog(const QWidget *w)
{
    return qobject_cast<const QFileDialog *>(w) || qobject_cast<const QMessageBox *>(w);
}
}

QWidget *ExportPanel::hostWindow()
{
    QWidget *active = QApplication::activeWindow();
    while (active && isOwnDialog(active))
        active = active->parentWidget() ? active->parentWidget()->window() : nullptr;
    if (active)
        return active;
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto visible = std::find_if(windows.begin(), windows.end(),
                                      [](QWidget *w) { return w->isVisible() && w->isWindow() && !isOwnDialog(w); });
    return visible != windows.end() ? *visible : nullptr;
}

void ExportPanel::chooseExportFolder(const QString &defaultName, FolderChosen done)
{
    if (m_dialog) {
        m_dialog->raise();
        done(std::nullopt);
        return;
    }
    auto *dialog = new QFileDialog(hostWindow(), QStringLiteral("Export Chat"), QDir::homePath());
    m_dialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setLabelText(QFileDialog::FileName, QStringLiteral("Export folder name:"));
    dialog->selectFile(defaultName);
    connect(dialog, &QDialog::finished, this, [dialog, done = std::move(done)](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty() && !files.constFirst().isEmpty())
            done(files.constFirst());
        else
            done(std::nullopt);
    });
    dialog->open();
}

void ExportPanel::showExportError(const QString &description)
{
    delete m_errorBox;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Export Failed"), description, QMessageBox::Ok,
                                hostWindow());
    m_errorBox = box;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}
