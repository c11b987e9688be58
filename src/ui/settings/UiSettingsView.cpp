/*
 * Builds the UI pane as a scrolled stack of four form sections holding switches and a theme menu,
 * each bound to a UserDefaults key. A user's change stores the key and posts a notification. The
 * defaults' changed signal comes back into settingChanged(), which moves the control bound to that
 * key. m_fields lists the switches in build order for lookup by title, and m_fieldOfKey maps keys
 * to switches. m_theme holds the theme taken as current; it is read in the initializer list before
 * the menu exists.
 */
#include "ui/settings/UiSettingsView.h"

#include "app/state/LaunchAtLoginManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "ui/design/DesignSystem.h"
#include "ui/settings/FlatComboBox.h"
#include "ui/settings/FormField.h"
#include "ui/settings/MaterialCard.h"
#include "ui/settings/PaneScrollArea.h"
#include "ui/settings/SettingsToggleField.h"
#include "ui/settings/ToggleSwitch.h"

#include <QVBoxLayout>

// The list is a function-local static built on the first call. Titles are shown in the menu, and
// values are what is stored under highlightTheme.
const QList<UiSettingsView::Theme> &UiSettingsView::themes()
{
    static const QList<Theme> list{
        {QStringLiteral("Atom One"), QStringLiteral("atom-one")},
        {QStringLiteral("GitHub"), QStringLiteral("github")},
        {QStringLiteral("Gradient"), QStringLiteral("gradient")},
        {QStringLiteral("Kimbie"), QStringLiteral("kimbie")},
        {QStringLiteral("Panda Syntax"), QStringLiteral("panda-syntax")},
        {QStringLiteral("Paraiso"), QStringLiteral("paraiso")},
        {QStringLiteral("Solarized"), QStringLiteral("solarized")},
        {QStringLiteral("Stack Overflow"), QStringLiteral("stackoverflow")},
        {QStringLiteral("Tokyo Night"), QStringLiteral("tokyo-night")},
        {QStringLiteral("Tomorrow"), QStringLiteral("tomorrow")},
    };
    return list;
}

UiSettingsView::UiSettingsView(UserDefaults &defaults, LaunchAtLoginManager &launchAtLogin,
                               NotificationCenter &center, int contentPadding, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_launchAtLogin(launchAtLogin)
    , m_center(center)
    , m_contentPadding(contentPadding)
    , m_theme(storedTheme())
{
    auto *stackWidget = new QWidget;
    auto *stack = new QVBoxLayout(stackWidget);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(int(DesignSystem::Spacing::large));

    auto *input = new FormField(QStringLiteral("Chat Input"), QStringLiteral("bubble.left.and.text.bubble.right"));
    addToggle(input, QStringLiteral("Hide input buttons (full-width text editor)"), SettingsKeys::hideInputButtons,
              NotificationName::inputSettingsChanged);

    auto *window = new FormField(QStringLiteral("Window"), QStringLiteral("macwindow"));
    addToggle(window, QStringLiteral("Hide window buttons"), SettingsKeys::showTrafficLightButtons,
              NotificationName::windowSettingsChanged);
    addToggle(window, QStringLiteral("Enable window hover"), SettingsKeys::enableWindowHover,
              NotificationName::windowSettingsChanged);
    // On while frosted glass is not disabled; the window's binding stores the negation.
    m_transparency = new SettingsToggleField(QStringLiteral("Enable window transparency"), transparencyIsOn());
    // Transparency is stored inverted, so switching it on stores false under disableFrostedGlass.
    // It posts opacitySettingsChanged rather than the window notification, which is why it is
    // wired here instead of through addToggle.
    connect(m_transparency, &SettingsToggleField::localIsOnChanged, this, [this](bool on) {
        m_defaults.setBool(SettingsKeys::disableFrostedGlass, !on);
        m_defaults.setBool(SettingsKeys::disableFrostedGlass, !on);
        m_center.post(NotificationName::opacitySettingsChanged);
    });
    window->addContent(m_transparency);
    m_fields.append(m_transparency);
    addToggle(window, QStringLiteral("Follow between workspaces"), SettingsKeys::followBetweenSpaces,
              NotificationName::windowSettingsChanged);

    auto *highlighting = new FormField(QStringLiteral("Code Highlighting"), QStringLiteral("curlybraces"));
    m_themeMenu = new FlatComboBox;
    m_themeMenu->setAccessibleName(QStringLiteral("Code highlighting theme"));
    // Each item carries its value as item data, which showTheme() and the activated handler look
    // up.
    for (const Theme &theme : themes())
        m_themeMenu->addItem(theme.title, theme.value);
    // The menu shows the stored theme before the activated connection exists.
    showTheme(m_theme);
    auto *themeContent = new QWidget;
    auto *themeRow = new QHBoxLayout(themeContent);
    themeRow->setContentsMargins(DesignSystem::padding(DesignSystem::Spacing::medium));
    themeRow->addWidget(m_themeMenu);
    themeRow->addStretch();
    highlighting->addContent(new MaterialCard(themeContent));
    // activated is raised only by user choices, not by setCurrentIndex. Picking another theme only
    // stores it; the menu, m_theme and the notification follow in settingChanged(). Picking the
    // current theme again just reselects it by value.
    connect(m_themeMenu, &QComboBox::activated, this, [this](int index) {
        const QString value = m_themeMenu->itemData(index).toString();
        if (value != m_theme)
            m_defaults.setString(SettingsKeys::highlightTheme, value);
        else
            showTheme(m_theme);
    });

    auto *app = new FormField(QStringLiteral("App"), QStringLiteral("app.badge"));
    SettingsToggleField *login =
        new SettingsToggleField(QStringLiteral("Launch at login"), m_defaults.boolValue(SettingsKeys::launchAtLogin));
    // Launch at login stores its key and also asks the manager to apply it, but posts no
    // notification.
    connect(login, &SettingsToggleField::localIsOnChanged, this, [this](bool on) {
        m_defaults.setBool(SettingsKeys::launchAtLogin, on);
        m_launchAtLogin.setLaunchAtLogin(on);
    });
    // The object name lets tests find this switch.
    login->toggle()->setObjectName(QStringLiteral("launchAtLoginSwitch"));
    app->addContent(login);
    m_fields.append(login);
    // Registered in m_fieldOfKey so that changes made elsewhere move it, like the switches
    // addToggle makes.
    m_fieldOfKey.insert(SettingsKeys::launchAtLogin, login);
    addToggle(app, QStringLiteral("Hide tray icon"), SettingsKeys::hideMenuBarIcon,
              NotificationName::menuBarSettingsChanged);
    addToggle(app, QStringLiteral("Hide taskbar entry (settings will reopen)"), SettingsKeys::hideDockIcon,
              NotificationName::dockSettingsChanged);

    for (QWidget *section : {static_cast<QWidget *>(input), static_cast<QWidget *>(window),
                             static_cast<QWidget *>(highlighting), static_cast<QWidget *>(app)})
        stack->addWidget(section);
    stack->addStretch();

    auto *scroll = new PaneScrollArea(stackWidget);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // Connected last, after m_transparency and m_themeMenu exist, because settingChanged() uses
    // both.
    connect(&m_defaults, &UserDefaults::changed, this, &UiSettingsView::settingChanged);
}

SettingsToggleField *UiSettingsView::addToggle(QWidget *section, const QString &title, const QString &key,
                                               const QString &notification)
{
    // The switch starts from the stored value of its key.
    auto *field = new SettingsToggleField(title, m_defaults.boolValue(key));
    connect(field, &SettingsToggleField::localIsOnChanged, this, [this, key, notification](bool on) {
        m_defaults.setBool(key, on);
        storeAndPost(key, on, notification);
    });
    // The section must be a FormField, since static_cast does no check.
    static_cast<FormField *>(section)->addContent(field);
    m_fields.append(field);
    // Each key maps to one switch; a second insert under the same key replaces the first.
    m_fieldOfKey.insert(key, field);
    return field;
}

void UiSettingsView::storeAndPost(const QString &key, bool value, const QString &notification)
{
    m_defaults.setBool(key, value);
    m_center.post(notification);
}

// A linear search that returns the first match in build order.
SettingsToggleField *UiSettingsView::toggleField(const QString &title) const
{
    for (SettingsToggleField *field : m_fields) {
        if (field->title() == title)
            return field;
    }
    return nullptr;
}

bool UiSettingsView::transparencyIsOn() const
{
    return !m_defaults.boolValue(SettingsKeys::disableFrostedGlass);
}

QString UiSettingsView::storedTheme() const
{
    // With no stored theme, the default "atom-one" is used.
    return m_defaults.string(SettingsKeys::highlightTheme).value_or(defaultTheme);
}

void UiSettingsView::settingChanged(const QString &key)
{
    // disableFrostedGlass has no entry in m_fieldOfKey, so it is handled before the hash lookup.
    if (key == SettingsKeys::disableFrostedGlass) {
        m_transparency->boundValueChanged(transparencyIsOn());
        return;
    }
    if (key == SettingsKeys::highlightTheme) {
        const QString theme = storedTheme();
        if (theme == m_theme) {
            // A choice that could not be saved: the menu shows the stored theme again.
            showTheme(theme);
            return;
        }
        // For example, a stored change from "github" to "kimbie" sets m_theme to "kimbie", selects
        // Kimbie in the menu, writes the value and posts highlightThemeChanged. Any changed signal
        // that write raises comes back with theme equal to m_theme, so it only reselects.
        m_theme = theme;
        showTheme(theme);
        m_defaults.setString(SettingsKeys::highlightTheme, theme);
        m_center.post(NotificationName::highlightThemeChanged);
        return;
    }
    // For other keys, only a bound switch moves. Keys with no switch are ignored, because value()
    // returns null for them.
    if (SettingsToggleField *field = m_fieldOfKey.value(key))
        field->boundValueChanged(m_defaults.boolValue(key));
}

void UiSettingsView::showTheme(const QString &value)
{
    // A stored name that is none of the rows shows no row and is left as it is.
    m_themeMenu->setCurrentIndex(m_themeMenu->findData(value));
}
