#pragma once

#include "engine/ChatExportUi.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>

// The export's folder dialog and error box, window-modal on the active window.
class ExportPanel : public QObject, public ChatExportUi {
    Q_OBJECT
public:
    explicit ExportPanel(QObject *parent = nullptr);
    ~ExportPanel() override;

    // While a dialog is already open, the new request is answered as cancelled.
    void chooseExportFolder(const QString &defaultName, FolderChosen done) override;
    void showExportError(const QString &description) override;

    QFileDialog *dialog() const { return m_dialog; }
    QMessageBox *errorBox() const { return m_errorBox; }

private:
    static QWidget *hostWindow();

    QPointer<QFileDialog> m_dialog;
    QPointer<QMessageBox> m_errorBox;
};
