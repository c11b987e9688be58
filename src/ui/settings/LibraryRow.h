#pragma once

#include "ui/settings/LicenseInfo.h"

#include <QPointer>
#include <QWidget>

class LibraryLinkButton;
class QLabel;
class QPlainTextEdit;
class RoundedPanel;
class StyledLabel;

// One library of the About tab: name, version badge, author and a two-line description, with "License"
// (the full text in a popover) and a button for the project page (in the browser, http and https only)
// named after where it is kept: "GitHub", "GitLab", or "Website".
class LibraryRow : public QWidget {
    Q_OBJECT
public:
    explicit LibraryRow(const LicenseInfo &info, QWidget *parent = nullptr);

    // Shows another state of the same library in place.
    void setInfo(const LicenseInfo &info);
    LicenseInfo info() const { return m_info; }

    // Test seams: licenseButton() to descriptionLabel(), the parts tests click and read as a user would.
    LibraryLinkButton *licenseButton() const { return m_licenseButton; }
    LibraryLinkButton *gitHubButton() const { return m_gitHubButton; }
    StyledLabel *nameLabel() const { return m_name; }
    StyledLabel *versionBadge() const { return m_version; }
    StyledLabel *authorLabel() const { return m_author; }
    StyledLabel *descriptionLabel() const { return m_description; }
    // The open licence popover; null while none is open.
    QWidget *licensePopover() const { return m_popover; }
    // The name of the project page's button for a link: the forge it points to, or "Website".
    static QString projectPageTitle(const QString &url);

private:
    void showLicensePopover();

    LicenseInfo m_info;
    StyledLabel *m_name;
    StyledLabel *m_version;
    RoundedPanel *m_versionBadge;
    StyledLabel *m_author;
    StyledLabel *m_description;
    LibraryLinkButton *m_licenseButton;
    LibraryLinkButton *m_gitHubButton;
    QPointer<QWidget> m_popover;
};
