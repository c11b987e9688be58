#pragma once

#include "ui/settings/LicenseInfo.h"

#include <QHash>
#include <QList>
#include <QWidget>

class LibraryRow;
class QVBoxLayout;

// The About tab: the open-source libraries Kivo is built with, one row each, read anew from the licence
// resources every time the pane is shown, and a line of thanks.
class AboutSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit AboutSettingsView(int contentPadding, QWidget *parent = nullptr);
    // Reads the licence resources from resourcePath (empty: none).
    AboutSettingsView(int contentPadding, const QString &resourcePath, QWidget *parent = nullptr);

    int contentPadding() const { return m_contentPadding; }
    const QList<LicenseInfo> &licenses() const { return m_licenses; }
    // The row of a library; null when none is shown.
    LibraryRow *row(const QString &name) const { return m_rows.value(name); }
    // Reads the resources; a successful read replaces the list, a failed one keeps it.
    void loadLicenses();

protected:
    void showEvent(QShowEvent *event) override;

private:
    int m_contentPadding;
    QString m_resourcePath;
    QList<LicenseInfo> m_licenses;
    QHash<QString, LibraryRow *> m_rows;
    QVBoxLayout *m_rowLayout;
};
