/*
 * Builds the tab row, a separator and a stack with one padded, empty frame per tab, then fills
 * each frame with its page lazily through ensurePage. The bar's currentChanged drives both the
 * stack and selectedTabChanged, which writes the tag to the defaults and to AppState. AppState's
 * change signal comes back through selectTab, which moves the bar only to a known tag. showEvent
 * makes the current page, and paintEvent starts the chain of prepareNextPage passes; m_preparing
 * keeps at most one pass scheduled. Write failures in the defaults open a single alert while the
 * view is visible.
 */
#include "ui/settings/SettingsView.h"

#include "app/state/AppState.h"
#include "app/state/LaunchAtLoginManager.h"
#include "app/state/Updater.h"
#include "engine/NotificationCenter.h"
#include "engine/PersonaManager.h"
#include "engine/ProviderConfigurationManager.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/ReadingOrderFocus.h"
#include "ui/settings/AboutSettingsView.h"
#include "ui/settings/AccessibilitySettingsView.h"
#include "ui/settings/HotkeysSettingsView.h"
#include "ui/settings/SaveFailureAlert.h"
#include "ui/settings/SettingsTabBar.h"
#include "ui/settings/UiSettingsView.h"
#include "ui/settings/UpdaterSettingsView.h"
#include "ui/settings/personas/SystemPromptSettingsView.h"
#include "ui/settings/providers/ProviderConfigurationView.h"

#include <QFrame>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// The tag is what makePage, indexOfTag and the stored setting use, and the label is what is shown,
// so the Accessibility tab reads "Text Capture". The list order sets both the tab and the stack
// indices.
const QList<SettingsView::Tab> &SettingsView::tabs()
{
    static const QList<Tab> list{
        {QStringLiteral("Providers"), QStringLiteral("Providers"), QStringLiteral("server.rack")},
        {QStringLiteral("UI"), QStringLiteral("UI"), QStringLiteral("slider.horizontal.3")},
        {QStringLiteral("Personas"), QStringLiteral("Personas"), QStringLiteral("person.crop.circle")},
        {QStringLiteral("Hotkeys"), QStringLiteral("Hotkeys"), QStringLiteral("keyboard")},
        {QStringLiteral("Accessibility"), QStringLiteral("Text Capture"), QStringLiteral("text.viewfinder")},
        {QStringLiteral("Updates"), QStringLiteral("Updates"), QStringLiteral("arrow.clockwise")},
        {QStringLiteral("About"), QStringLiteral("About"), QStringLiteral("info.circle")},
    };
    return list;
}

SettingsView::SettingsView(AppState &appState, Updater *updater, QWidget *parent)
    : SettingsView(appState, updater, UserDefaults::standard(), parent)
{
}

SettingsView::SettingsView(AppState &appState, Updater *updater, UserDefaults &defaults, QWidget *parent)
    : SettingsView(appState, ProviderConfigurationManager::shared(), PersonaManager::shared(), updater, defaults,
                   parent)
{
}

SettingsView::SettingsView(AppState &appState, ProviderConfigurationManager &providers, PersonaManager &personas,
                           Updater *updater, UserDefaults &defaults, QWidget *parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_providers(providers)
    , m_personas(personas)
    , m_updater(updater)
    , m_defaults(defaults)
    , m_tabBar(new SettingsTabBar)
    , m_pages(new QStackedWidget)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(8, 6, 8, 6);
    tabRow->addWidget(m_tabBar);
    layout->addLayout(tabRow);
    auto *separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Plain);
    separator->setForegroundRole(QPalette::Mid);
    layout->addWidget(separator);
    layout->addWidget(m_pages, 1);

    // Every frame is added up front so stack indices match tab indices. m_pageOf gets one null
    // slot per tab, which ensurePage fills.
    for (const Tab &tab : tabs()) {
        m_tabBar->addTab(tab.tag, tab.label, tab.symbol);
        auto *frame = new QWidget;
        auto *frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(DesignSystem::padding(DesignSystem::Spacing::large));
        m_pages->addWidget(frame);
        m_pageOf.append(nullptr);
    }
    // These connections come after the loop, so the currentChanged that the first addTab emits is
    // missed; showEvent makes up for it. Connected before selectedTabChanged, this makes and shows
    // the page before the change is written back.
    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) {
        ensurePage(index);
        m_pages->setCurrentIndex(index);
    });
    connect(m_tabBar, &QTabBar::currentChanged, this, &SettingsView::selectedTabChanged);
    // Example: a click on Hotkeys writes "Hotkeys" to AppState, whose signal calls
    // selectTab("Hotkeys"). That index is already current, so nothing fires again.
    connect(&appState, &AppState::desiredSettingsTabChanged, this,
            [this] { selectTab(m_appState.desiredSettingsTab()); });
    // A tab, switch, menu or shortcut whose change could not be saved already shows the stored value
    // again; the alert says why. One at a time.
    connect(&m_defaults, &UserDefaults::writeFailed, this, [this](const QString &reason) {
        // saveFailureAlert treats an alert that is destroyed or hidden as closed, so a later
        // failure can open a new one.
        if (isVisible() && !saveFailureAlert())
            m_saveFailureAlert = SaveFailureAlert::open(window(), reason);
    });
}

QMessageBox *SettingsView::saveFailureAlert() const
{
    return m_saveFailureAlert && m_saveFailureAlert->isVisible() ? m_saveFailureAlert.data() : nullptr;
}

QWidget *SettingsView::makePage(const Tab &tab)
{
    if (tab.tag == QLatin1String("Providers"))
        return new ProviderConfigurationView(m_providers, contentPadding);
    if (tab.tag == QLatin1String("Personas"))
        return new SystemPromptSettingsView(m_personas, contentPadding);
    if (tab.tag == QLatin1String("UI"))
        return makeUiPage();
    if (tab.tag == QLatin1String("Updates"))
        return makeUpdatesPage(m_updater);
    if (tab.tag == QLatin1String("Hotkeys"))
        return new HotkeysSettingsView(*m_appState.hotKeyRegistry(), contentPadding);
    if (tab.tag == QLatin1String("Accessibility"))
        return new AccessibilitySettingsView(contentPadding);
    // Any tag not matched above gets the About page; the assert catches this only in debug builds.
    Q_ASSERT(tab.tag == QLatin1String("About"));
    return new AboutSettingsView(contentPadding);
}

QWidget *SettingsView::makeUiPage()
{
    return new UiSettingsView(m_defaults, LaunchAtLoginManager::shared(), NotificationCenter::defaultCenter(),
                              contentPadding);
}

QWidget *SettingsView::makeUpdatesPage(Updater *updater)
{
    return new UpdaterSettingsView(updater);
}

QString SettingsView::selectedTab() const
{
    return m_tabBar->currentTag();
}

QWidget *SettingsView::ensurePage(int index)
{
    if (index < 0 || index >= m_pageOf.size())
        return nullptr;
    // The page goes into its frame's layout, inside the frame's large padding. Its object name is
    // its tag.
    if (!m_pageOf.at(index)) {
        const Tab &tab = tabs().at(index);
        QWidget *page = makePage(tab);
        page->setObjectName(tab.tag);
        m_pages->widget(index)->layout()->addWidget(page);
        m_pageOf[index] = page;
    }
    return m_pageOf.at(index);
}

void SettingsView::prepareNextPage()
{
    // This is cleared first, so a pass that ends the chain (view hidden, or every page made) lets
    // the next paint start a new one.
    m_preparing = false;
    if (!isVisible())
        return;
    // Pages are made in tab order, one per pass, which keeps each pass of the event loop short.
    const auto next = std::find(m_pageOf.cbegin(), m_pageOf.cend(), nullptr);
    if (next == m_pageOf.cend())
        return;
    ensurePage(int(next - m_pageOf.cbegin()));
    m_preparing = true;
    // With 7 tabs and the shown one already made, six passes make one page each, and a seventh
    // finds none and stops.
    QTimer::singleShot(0, this, &SettingsView::prepareNextPage);
}

QWidget *SettingsView::page(const QString &tag)
{
    return ensurePage(m_tabBar->indexOfTag(tag));
}

void SettingsView::selectTab(const QString &tag)
{
    const int index = m_tabBar->indexOfTag(tag);
    // An unknown tag leaves the current tab as it is.
    if (index >= 0)
        m_tabBar->setCurrentIndex(index);
}

void SettingsView::selectedTabChanged()
{
    const QString tag = selectedTab();
    m_defaults.setString(SettingsKeys::lastSelectedSettingsTab, tag);
    // This comparison ends the round trip through desiredSettingsTabChanged.
    if (m_appState.desiredSettingsTab() != tag)
        m_appState.setDesiredSettingsTab(tag);
}

void SettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    selectTab(m_appState.desiredSettingsTab());
    // If the desired tab was already current, such as the first tab on first show, no
    // currentChanged fired and its page is made here.
    ensurePage(m_tabBar->currentIndex());
}

void SettingsView::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // Once the window is painted, the pages not shown yet are made in the passes that follow.
    if (!m_preparing && std::find(m_pageOf.cbegin(), m_pageOf.cend(), nullptr) != m_pageOf.cend()) {
        m_preparing = true;
        QTimer::singleShot(0, this, &SettingsView::prepareNextPage);
    }
}

bool SettingsView::focusNextPrevChild(bool next)
{
    // Provider cards and persona rows come and go: Tab follows the page as it reads, after the tabs.
    return ReadingOrderFocus::move(this, next) || QWidget::focusNextPrevChild(next);
}

void SettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The tab on screen is written again on hide, independent of the writes on each change.
    m_defaults.setString(SettingsKeys::lastSelectedSettingsTab, selectedTab());
}
