/*
 * Shows the libraries listed in the licence resources as rows under an Open Source Libraries
 * field, followed by a line of thanks. Every show reloads the resources. Rows are kept in a hash
 * by library name and reconciled through KeyedWidgets::sync, so existing rows are reused and only
 * entries that differ are reapplied.
 */
#include "ui/settings/AboutSettingsView.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/KeyedWidgets.h"
#include "ui/settings/FormField.h"
#include "ui/settings/LibraryRow.h"
#include "ui/settings/LicenseList.h"
#include "ui/settings/PaneScrollArea.h"
#include "ui/settings/StyledLabel.h"
#include "ui/settings/TextStyle.h"

#include <QVBoxLayout>

AboutSettingsView::AboutSettingsView(int contentPadding, QWidget *parent)
    : AboutSettingsView(contentPadding, LicenseList::defaultResourcePath, parent)
{
}

AboutSettingsView::AboutSettingsView(int contentPadding, const QString &resourcePath, QWidget *parent)
    : QWidget(parent)
    , m_contentPadding(contentPadding)
    , m_resourcePath(resourcePath)
    , m_rowLayout(new QVBoxLayout)
{
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(int(DesignSystem::Spacing::medium));
    auto *rows = new QWidget;
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch after the row layout keeps the rows packed at the top of the scroll area.
    rowsLayout->addLayout(m_rowLayout);
    rowsLayout->addStretch();
    auto *scroll = new PaneScrollArea(rows);
    scroll->setAccessibleName(QStringLiteral("Open Source Libraries"));

    auto *field = new FormField(QStringLiteral("Open Source Libraries"), QStringLiteral("heart.fill"));
    field->addContent(scroll);
    auto *thanks = new StyledLabel(
        QStringLiteral("Thank you to all the open source contributors who make projects like Kivo possible!"),
        TextStyle::caption(), DesignSystem::Colors::secondary);
    thanks->setAlignment(Qt::AlignHCenter);
    thanks->setWordWrap(true);
    thanks->setContentsMargins(0, int(DesignSystem::Spacing::medium), 0, 0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(DesignSystem::Spacing::large));
    layout->addWidget(field, 1);
    layout->addWidget(thanks);
}

void AboutSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    loadLicenses();
}

void AboutSettingsView::loadLicenses()
{
    std::optional<QList<LicenseInfo>> loaded = LicenseList::load(m_resourcePath);
    if (!loaded)
        return;
    m_licenses = std::move(*loaded);
    QStringList names;
    for (const LicenseInfo &info : m_licenses) {
        // Names are deduplicated in order of first appearance, so two entries with the same name
        // share one row.
        if (!names.contains(info.name))
            names.append(info.name);
    }
    KeyedWidgets::sync(m_rows, m_rowLayout, names, [this](const QString &name) {
        const auto it = std::find_if(m_licenses.cbegin(), m_licenses.cend(),
                                     [&name](const LicenseInfo &info) { return info.name == name; });
        // Always found, because every name came from m_licenses; a new row starts from the first
        // entry with that name.
        return new LibraryRow(*it);
    });
    for (const LicenseInfo &info : m_licenses) {
        // This relies on sync having put a row in m_rows for every name. With duplicate names each
        // entry is applied in turn, so the row ends up with the last one.
        LibraryRow *row = m_rows.value(info.name);
        if (row->info() != info)
            row->setInfo(info);
    }
}
