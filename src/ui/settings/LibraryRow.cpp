/*
 * Shows one library's licence entry as a card: the name with a version badge, the author, a
 * description held to two lines, and two link buttons. setInfo copies the LicenseInfo into m_info
 * and refreshes every label and the project button's title. If the licence popover is open,
 * setInfo also replaces its text. The constructor calls setInfo last, after the widgets and
 * connections exist. The licence button keeps a single popover at a time, which showLicensePopover
 * places on the button's screen.
 */
#include "ui/settings/LibraryRow.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/LinkNotice.h"
#include "ui/settings/LibraryLinkButton.h"
#include "ui/settings/MaterialCard.h"
#include "ui/settings/RoundedPanel.h"
#include "ui/settings/StyledLabel.h"
#include "ui/settings/TextStyle.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The preferred popover size, shrunk to the screen's available area when that area is smaller.
constexpr QSize popoverSize(500, 400);

LibraryLinkButton::Colors licenseColors()
{
    // The order follows Colors: label, hovered label, fill, hovered fill. On hover the licence
    // button's label changes to primary and its fill to a secondary tint.
    return {DesignSystem::Colors::secondary, DesignSystem::Colors::primary, DesignSystem::Colors::gray.opacity(0.1),
            DesignSystem::Colors::secondary.opacity(0.1)};
}

LibraryLinkButton::Colors gitHubColors()
{
    // The label stays accent on hover; only the fill changes, from a fixed colour at 5% opacity to
    // accent at 10%.
    return {DesignSystem::Colors::accent, DesignSystem::Colors::accent, DesignColor(QColor(0, 122, 255)).opacity(0.05),
            DesignSystem::Colors::accent.opacity(0.1)};
}

}

LibraryRow::LibraryRow(const LicenseInfo &info, QWidget *parent)
    : QWidget(parent)
    , m_name(new StyledLabel(QString(), TextStyle::headline(), DesignSystem::Colors::primary))
    , m_version(new StyledLabel(QString(), TextStyle::caption(), DesignSystem::Colors::secondary))
    , m_versionBadge(new RoundedPanel(3))
    , m_author(new StyledLabel(QString(), TextStyle::caption(), DesignSystem::Colors::secondary))
    , m_description(new StyledLabel(QString(), TextStyle::body(), DesignSystem::Colors::secondary))
    , m_licenseButton(new LibraryLinkButton(QStringLiteral("doc.text"), QStringLiteral("License"), licenseColors()))
    , m_gitHubButton(new LibraryLinkButton(QStringLiteral("link"), QStringLiteral("GitHub"), gitHubColors()))
{
    m_versionBadge->setFill(DesignSystem::Colors::accent.opacity(0.1));
    auto *badgeLayout = new QHBoxLayout(m_versionBadge);
    badgeLayout->setContentsMargins(2, 1, 2, 1);
    badgeLayout->addWidget(m_version);

    auto *title = new QHBoxLayout;
    title->setSpacing(int(DesignSystem::Spacing::tiny));
    title->addWidget(m_name);
    title->addWidget(m_versionBadge);
    title->addStretch();
    auto *names = new QVBoxLayout;
    names->setSpacing(int(DesignSystem::Spacing::tiny));
    names->addLayout(title);
    names->addWidget(m_author);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(int(DesignSystem::Spacing::small));
    buttons->addWidget(m_licenseButton);
    buttons->addWidget(m_gitHubButton);
    auto *top = new QHBoxLayout;
    top->addLayout(names, 1);
    top->addLayout(buttons);
    // The buttons stay pinned to the top of the row, level with the name, however tall the names
    // column is.
    top->setAlignment(buttons, Qt::AlignTop);

    // At most two lines of the description.
    m_description->setWordWrap(true);
    m_description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A maximum height of two line spacings, together with the Maximum policy, lets a short
    // description take one line and cuts longer text off after the second.
    m_description->setMaximumHeight(2 * QFontMetrics(m_description->font()).lineSpacing());
    m_description->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(DesignSystem::padding(DesignSystem::Spacing::medium));
    stack->setSpacing(int(DesignSystem::Spacing::small));
    stack->addLayout(top);
    stack->addWidget(m_description);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MaterialCard(content));

    connect(m_licenseButton, &QAbstractButton::clicked, this, &LibraryRow::showLicensePopover);
    connect(m_gitHubButton, &QAbstractButton::clicked, this,
            [this] { LinkNotice::open(m_gitHubButton, QUrl(m_info.githubURL, QUrl::StrictMode)); });
    // setInfo comes last, so every widget it fills already exists.
    setInfo(info);
}

void LibraryRow::setInfo(const LicenseInfo &info)
{
    m_info = info;
    m_name->setText(info.name);
    // With no version the badge is hidden, and its label is set to just "v".
    m_versionBadge->setVisible(info.version.has_value());
    m_version->setText(QStringLiteral("v") + info.version.value_or(QString()));
    m_author->setText(QStringLiteral("by ") + info.author);
    m_description->setText(info.description);
    m_licenseButton->setAccessibleDescription(QStringLiteral("Licence of %1").arg(info.name));
    const QString pageTitle = projectPageTitle(info.githubURL);
    // Only a changed title resets the name and geometry, so repeated setInfo calls with the same
    // kind of host cause no relayout.
    if (m_gitHubButton->text() != pageTitle) {
        m_gitHubButton->setText(pageTitle);
        m_gitHubButton->setAccessibleName(pageTitle);
        m_gitHubButton->updateGeometry();
    }
    m_gitHubButton->setAccessibleDescription(QStringLiteral("Project page of %1").arg(info.name));
    // An open popover gets the new licence text. A closed one is built from m_info when it is next
    // opened.
    if (m_popover) {
        if (auto *text = m_popover->findChild<QPlainTextEdit *>())
            text->setPlainText(info.licenseText);
    }
}

QString LibraryRow::projectPageTitle(const QString &url)
{
    // The host is lowercased. A URL that fails strict parsing gives an empty host, which matches
    // nothing and yields Website.
    const QString host = QUrl(url, QUrl::StrictMode).host().toLower();
    const auto on = [&host](QLatin1StringView domain) {
        return host.endsWith(domain)
               && (host.size() == domain.size() || host.at(host.size() - domain.size() - 1) == u'.');
    };
    if (on(QLatin1StringView("github.com")))
        return QStringLiteral("GitHub");
    // gitlab.com and the GitLab instances of projects (gitlab.gnome.org, gitlab.freedesktop.org, ...).
    if (on(QLatin1StringView("gitlab.com")) || host.startsWith(QLatin1StringView("gitlab.")))
        return QStringLiteral("GitLab");
    // Any other host, including an empty one.
    return QStringLiteral("Website");
}

void LibraryRow::showLicensePopover()
{
    // While a popover is open, it is raised instead of a second one being built.
    if (m_popover) {
        m_popover->raise();
        return;
    }
    // A Qt::Popup frame closes on a click outside it, and WA_DeleteOnClose then frees it.
    auto *popover = new QFrame(this, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setObjectName(QStringLiteral("licensePopover"));
    popover->setFrameShape(QFrame::StyledPanel);
    popover->setAccessibleName(QStringLiteral("%1 licence").arg(m_info.name));
    auto *text = new QPlainTextEdit(popover);
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Uses the system fixed-width font at 11 px.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    text->setFont(mono);
    text->setFrameShape(QFrame::NoFrame);
    // Wrapped at the panel's width, long words and addresses included: nothing runs past its right edge.
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setPlainText(m_info.licenseText);
    text->setAccessibleName(QStringLiteral("Licence text"));
    auto *layout = new QVBoxLayout(popover);
    layout->setContentsMargins(DesignSystem::padding(DesignSystem::Spacing::medium));
    layout->addWidget(text);
    // Below the button, or above it where there is no room below; always wholly on its screen, and no
    // larger than the screen (the text scrolls).
    const QScreen *screen = m_licenseButton->screen();
    // Without a screen the area is empty, so the preferred size and the unclamped position are
    // used.
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // Example: a 1280 × 360 available area gives a 500 × 360 popover.
    const QSize size = area.isEmpty() ? popoverSize : popoverSize.boundedTo(area.size());
    popover->setFixedSize(size);
    // Centred horizontally under the button, with its top edge at the button's bottom.
    QPoint position = m_licenseButton->mapToGlobal(QPoint(m_licenseButton->width() / 2 - size.width() / 2,
                                                          m_licenseButton->height()));
    if (!area.isEmpty()) {
        // last is the top-left corner that puts the popover flush with the area's right and bottom
        // edges.
        const QPoint last(area.x() + area.width() - size.width(), area.y() + area.height() - size.height());
        position.setX(qBound(area.left(), position.x(), qMax(area.left(), last.x())));
        // When the popover would run past the bottom, it flips above the button, with its bottom
        // edge at the button's top.
        if (position.y() > last.y())
            position.setY(m_licenseButton->mapToGlobal(QPoint(0, 0)).y() - size.height());
        // It is clamped again, so a flip above a button near the top still lands inside the area.
        // Example: with the area's top at 0, the button's top at 200 and height 400, y = −200 is
        // clamped to 0.
        position.setY(qBound(area.top(), position.y(), qMax(area.top(), last.y())));
    }
    popover->move(position);
    m_popover = popover;
    popover->show();
    // Focus goes to the text, so the keyboard can scroll and select straight away.
    text->setFocus();
}
