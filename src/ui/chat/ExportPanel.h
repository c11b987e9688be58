#pragma once

#include "engine/ChatExportUi.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>

// The export's folder dialog and error box, window-modal on the active window. Choosing an existing
// folder in the dialog picks it for the export (it is reused) instead of opening it. When the file
// manager cannot show a finished export, a box that blocks nothing says where it is.
class ExportPanel : public QObject, public ChatExportUi {
    Q_OBJECT
public:
    explicit ExportPanel(QObject *parent = nullptr);
    ~ExportPanel() override;

    // While a dialog is already open, the new request is answered as cancelled.
    void chooseExportFolder(const QString &defaultName, FolderChosen done) override;
    void showExportError(const QString &description) override;
    void showExportLocation(const QString &folder) override;

    QFileDialog *dialog() const { return m_dialog; }
    // Test seams: errorBox(), locationBox(), for tests that click and read them.
    QMessageBox *errorBox() const { return m_errorBox; }
    QMessageBox *locationBox() const { return m_locationBox; }

private:
    static QWidget *hostWindow();

    QPointer<QFileDialog> m_dialog;
    QPointer<QMessageBox> m_errorBox;
    QPointer<QMessageBox> m_locationBox;
};
