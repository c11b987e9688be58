/*
 * Builds the Hotkeys pane from the registry's list of names. card() makes one card holding a
 * description, one ShortcutRow for each name whose window-positioning flag matches, and a centred
 * footer. The constructor places a global card and a positioning card, each under a FormField
 * caption, in a stack inside a PaneScrollArea. Every row gets the same registry by reference, and
 * recorder() later finds a row's recorder by searching the child widgets by name.
 */
#include "ui/settings/HotkeysSettingsView.h"

#include "app/state/HotKeyRegistry.h"
#include "ui/design/DesignSystem.h"
#include "ui/settings/FormField.h"
#include "ui/settings/MaterialCard.h"
#include "ui/settings/PaneScrollArea.h"
#include "ui/settings/ShortcutRecorder.h"
#include "ui/settings/ShortcutRow.h"
#include "ui/settings/StyledLabel.h"
#include "ui/settings/TextStyle.h"

#include <QVBoxLayout>

namespace {

// The constructor calls this once with false and once with true, so each registry name appears in
// exactly one of the two cards.
QWidget *card(HotKeyRegistry &registry, bool windowPositioning, const QString &description, const QString &footer)
{
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(DesignSystem::padding(DesignSystem::Spacing::medium));
    stack->setSpacing(int(DesignSystem::Spacing::medium));
    auto *top = new StyledLabel(description, TextStyle::caption(), DesignSystem::Colors::secondary);
    top->setWordWrap(true);
    // The bottom margin adds space between the description and the rows beyond the stack's
    // spacing.
    top->setContentsMargins(0, 0, 0, int(DesignSystem::Spacing::xs));
    stack->addWidget(top);
    auto *rows = new QVBoxLayout;
    rows->setSpacing(int(DesignSystem::Spacing::medium));
    // Base margins above and below set the rows apart from the description and the footer.
    rows->setContentsMargins(0, int(DesignSystem::Spacing::base), 0, int(DesignSystem::Spacing::base));
    // Rows keep the order of HotKeyRegistry::names().
    for (const HotKeyName &name : HotKeyRegistry::names()) {
        if (name.isWindowPositioning() == windowPositioning)
            rows->addWidget(new ShortcutRow(name.label, name.name, registry));
    }
    stack->addLayout(rows);
    auto *bottom = new StyledLabel(footer, TextStyle::caption(), DesignSystem::Colors::secondary);
    bottom->setAlignment(Qt::AlignHCenter);
    bottom->setWordWrap(true);
    bottom->setContentsMargins(0, int(DesignSystem::Spacing::xs), 0, 0);
    stack->addWidget(bottom);
    return new MaterialCard(content);
}

}

HotkeysSettingsView::HotkeysSettingsView(HotKeyRegistry &registry, int contentPadding, QWidget *parent)
    : QWidget(parent)
    , m_contentPadding(contentPadding)
{
    auto *global = new FormField(QStringLiteral("Global Shortcuts"), QStringLiteral("command"));
    // false selects the names that are not used for window positioning.
    global->addContent(card(registry, false,
                            QStringLiteral("Configure system-wide keyboard shortcuts to control the app even when "
                                           "it's not in focus"),
                            QStringLiteral("Changes to keyboard shortcuts are applied immediately")));
    auto *positioning = new FormField(QStringLiteral("Window Positioning"), QStringLiteral("rectangle.on.rectangle"));
    // true selects only the window-positioning names.
    positioning->addContent(card(registry, true,
                                 QStringLiteral("Move the Kivo window to different positions on the current screen"),
                                 QStringLiteral("Window positioning shortcuts work from any application")));

    auto *stackWidget = new QWidget;
    auto *stack = new QVBoxLayout(stackWidget);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(int(DesignSystem::Spacing::xl));
    stack->addWidget(global);
    stack->addWidget(positioning);
    // The stretch keeps both sections at the top when the pane is taller than they are.
    stack->addStretch();
    auto *scroll = new PaneScrollArea(stackWidget);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

// Searches all descendant recorders, recursively, on each call. The first recorder whose name
// matches wins, and the result is null when none does.
ShortcutRecorder *HotkeysSettingsView::recorder(const QString &name) const
{
    const QList<ShortcutRecorder *> recorders = findChildren<ShortcutRecorder *>();
    for (ShortcutRecorder *recorder : recorders) {
        if (recorder->name() == name)
            return recorder;
    }
    return nullptr;
}
