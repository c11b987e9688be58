/*
 * Renders one configured provider as a card. The header shows the name, badges, base URL, selected
 * model, template links and an options menu. An expanded section, built only when first needed,
 * adds, selects and removes models and tests the connection. The card never edits the provider:
 * clicks and menus emit requests, and its owner answers through setProvider, setSelected and
 * setExpanded, which refresh the header, resync the model rows and reload the tester. The API key
 * is read lazily: load() raises a flag, the next paint schedules readKey() on a zero timer, and a
 * counter discards answers from superseded reads.
 */
#include "ui/settings/providers/ProviderCard.h"

#include "engine/ProviderConfigurationManager.h"
#include "engine/ProviderInput.h"
#include "engine/ProviderTemplate.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/ElidedLabel.h"
#include "ui/design/IconButton.h"
#include "ui/design/MaterialShape.h"
#include "ui/design/PointingHandHover.h"
#include "ui/design/KeyedWidgets.h"
#include "ui/design/MenuOpener.h"
#include "ui/settings/ActionsMenu.h"
#include "ui/settings/RoundedPanel.h"
#include "ui/settings/StyledLabel.h"
#include "ui/settings/TextStyle.h"
#include "ui/settings/providers/ApiConnectionTester.h"
#include "ui/settings/providers/CapsuleBadge.h"
#include "ui/settings/providers/LinkButton.h"
#include "ui/settings/providers/ModelRow.h"
#include "ui/settings/providers/ProviderCardAccessible.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

// Corner radius of the outline that paintEvent fills and strokes.
constexpr qreal cornerRadius = 12;

// The options button is named after its provider: each card has one.
QString optionsName(const QString &provider)
{
    return QStringLiteral("Options for ") + provider;
}

QWidget *divider()
{
    // A 1-pixel-high panel with square corners and a light gray fill, placed between sections.
    auto *line = new RoundedPanel(0);
    line->setFill(DesignSystem::Colors::gray.opacity(0.25));
    line->setFixedHeight(1);
    return line;
}

}

ProviderCard::ProviderCard(const Provider &provider, ProviderConfigurationManager &providerManager, QWidget *parent)
    : QWidget(parent)
    , m_provider(provider)
    , m_providerManager(providerManager)
{
    // Installed once per process, by the first card built; std::exchange returns false only that
    // first time.
    static bool accessible = false;
    if (!std::exchange(accessible, true))
        QAccessible::installFactory(ProviderCardAccessible::factory);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());
    // Fixed vertically: the card is as tall as its header, plus the expanded section while it is
    // shown.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    refreshHeader();
    // A key changed elsewhere reloads the tester only on an expanded card for that provider;
    // collapsed cards read the key again when they next expand.
    connect(&m_providerManager, &ProviderConfigurationManager::apiKeyChanged, this, [this](const QUuid &id) {
        if (m_expanded && id == m_provider.id)
            load();
    });
}

QWidget *ProviderCard::makeHeader()
{
    m_header = new QWidget;
    m_name = new ElidedLabel(DesignSystem::Colors::primary);
    m_name->setFont(TextStyle::headline());
    m_customBadge = new CapsuleBadge(QStringLiteral("Custom"), DesignSystem::Colors::secondary.opacity(0.2),
                                     DesignSystem::Colors::primary);
    m_activeBadge = new CapsuleBadge(QStringLiteral("Active"), DesignSystem::Colors::success.opacity(0.6),
                                     DesignSystem::Colors::primary);
    m_baseURL = new ElidedLabel(DesignSystem::Colors::secondary);
    m_baseURL->setFont(TextStyle::caption());
    // The base URL fills what the name and the badges leave, at the line's trailing end: it is cut first,
    // the name only when it does not fit by itself.
    m_baseURL->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_baseURL->setAlignment(Qt::AlignRight);
    // Empty here; refreshHeader fills it, and hides it when no model is selected.
    m_modelLine = new StyledLabel(QString(), TextStyle::caption(), DesignSystem::Colors::secondary);
    m_modelLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    m_apiKeyLink = new LinkButton(QStringLiteral("key.fill"), QStringLiteral("API Key"), DesignSystem::Colors::secondary,
                                  DesignSystem::Colors::primary);
    m_apiKeyLink->setAccessibleName(QStringLiteral("Open API key page"));
    m_modelsLink = new LinkButton(QStringLiteral("doc.text"), QStringLiteral("Models"), DesignSystem::Colors::secondary,
                                  DesignSystem::Colors::primary);
    m_modelsLink->setAccessibleName(QStringLiteral("Open model list page"));
    m_linkRow = new QWidget;
    auto *links = new QHBoxLayout(m_linkRow);
    links->setContentsMargins(0, 0, 0, 0);
    links->setSpacing(int(DesignSystem::Spacing::small));
    links->addWidget(m_apiKeyLink);
    links->addWidget(m_modelsLink);
    links->addStretch();

    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(int(DesignSystem::Spacing::small));
    nameLine->addWidget(m_name);
    nameLine->addWidget(m_customBadge);
    nameLine->addWidget(m_activeBadge);
    nameLine->addWidget(m_baseURL, 1);

    auto *column = new QVBoxLayout;
    column->setSpacing(int(DesignSystem::Spacing::xs));
    column->addLayout(nameLine);
    column->addWidget(m_modelLine);
    column->addWidget(m_linkRow);

    m_options = new IconButton(QStringLiteral("ellipsis.circle"), 12);
    m_options->setSymbolOpacity(0.7);
    // Opens below the button, its right edge under the button's.
    MenuOpener::install(m_options, [this] { return makeMenu(); }, Qt::AlignRight);

    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(DesignSystem::padding(DesignSystem::Spacing::base));
    row->setSpacing(int(DesignSystem::Spacing::base));
    row->addLayout(column, 1);
    // Pinned to the top, so the button stays beside the name line as the column grows.
    row->addWidget(m_options, 0, Qt::AlignTop);
    return m_header;
}

// Each of these accessors builds the expanded section first, so callers and tests get real widgets
// even before the card has been opened.
QWidget *ProviderCard::expandedSection()
{
    ensureExpandedSection();
    return m_expandedSection;
}

QLineEdit *ProviderCard::newModelField()
{
    ensureExpandedSection();
    return m_newModel;
}

QPushButton *ProviderCard::addModelButton()
{
    ensureExpandedSection();
    return m_addModel;
}

ApiConnectionTester *ProviderCard::tester()
{
    ensureExpandedSection();
    return m_tester;
}

void ProviderCard::ensureExpandedSection()
{
    // Built at most once; afterwards setExpanded only shows or hides it.
    if (m_expandedSection)
        return;
    m_expandedSection = new QWidget;
    m_expandedSection->hide();
    m_newModel = new QLineEdit;
    m_newModel->setPlaceholderText(QStringLiteral("Add model"));
    m_newModel->setAccessibleName(QStringLiteral("Add model"));
    m_addModel = new QPushButton(QStringLiteral("Add"));
    // Not auto-default, so focusing it never makes it the default button that Return presses.
    m_addModel->setAutoDefault(false);
    // Disabled while the field is empty, with the pointing-hand cursor off as well; the
    // textChanged handler keeps both in step.
    m_addModel->setEnabled(false);
    m_addModelHover = PointingHandHover::install(m_addModel, false);
    connect(m_newModel, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_addModel->setEnabled(!text.isEmpty());
        m_addModelHover->setEnabled(!text.isEmpty());
    });
    connect(m_newModel, &QLineEdit::returnPressed, this, &ProviderCard::addModel);
    connect(m_addModel, &QPushButton::clicked, this, &ProviderCard::addModel);

    auto *addLine = new QHBoxLayout;
    addLine->addWidget(m_newModel, 1);
    addLine->addWidget(m_addModel);
    m_modelList = new QVBoxLayout;
    m_modelList->setSpacing(int(DesignSystem::Spacing::xs));
    auto *models = new QVBoxLayout;
    models->setSpacing(int(DesignSystem::Spacing::medium));
    models->addLayout(addLine);
    models->addLayout(m_modelList);

    m_tester = new ApiConnectionTester;
    auto *layout = new QVBoxLayout(m_expandedSection);
    layout->setContentsMargins(8, 0, 8, 8);
    layout->setSpacing(int(DesignSystem::Spacing::medium));
    layout->addWidget(divider());
    layout->addLayout(models);
    layout->addWidget(divider());
    layout->addWidget(m_tester);
    // Appended below the header in the card's own layout, which the constructor made a
    // QVBoxLayout.
    static_cast<QVBoxLayout *>(this->layout())->addWidget(m_expandedSection);
    // Rows for the current models are made at once, so the section is complete however it was
    // first reached.
    syncModelRows();
}

void ProviderCard::setProvider(const Provider &provider)
{
    // An equal provider changes nothing, so no new key read is started.
    if (provider == m_provider)
        return;
    m_provider = provider;
    refreshHeader();
    // Model rows exist only once the section is built, and ensureExpandedSection creates them from
    // the provider as it is at that time.
    if (m_expandedSection)
        syncModelRows();
    if (m_expanded)
        load();
}

void ProviderCard::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    refreshHeader();
    update();
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void ProviderCard::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    if (expanded)
        ensureExpandedSection();
    // Collapsing a card that was never expanded leaves no section to hide.
    if (m_expandedSection)
        m_expandedSection->setVisible(expanded);
    // The link row depends on m_expanded, so the header is refreshed in both directions.
    refreshHeader();
    if (expanded)
        load();
}

void ProviderCard::refreshHeader()
{
    m_name->setText(m_provider.name);
    m_baseURL->setText(m_provider.baseURL);
    m_customBadge->setVisible(m_provider.isCustom);
    m_activeBadge->setVisible(m_selected);
    // With no selected model the line is hidden; its text then reads just "Model: ".
    m_modelLine->setVisible(m_provider.selectedModel.has_value());
    m_modelLine->setText(QStringLiteral("Model: ") + m_provider.selectedModel.value_or(QString()));

    // Both links come from the template found for the base URL. With no template, neither link
    // shows, and each link is hidden whenever its page is empty.
    const ProviderTemplate *preset = ProviderTemplate::withBaseURL(m_provider.baseURL);
    const QUrl keyPage = preset ? preset->keyPage : QUrl();
    const QUrl modelsPage = preset ? preset->modelsPage : QUrl();
    m_apiKeyLink->setUrl(keyPage);
    m_apiKeyLink->setVisible(!keyPage.isEmpty());
    m_modelsLink->setUrl(modelsPage);
    m_modelsLink->setVisible(!modelsPage.isEmpty());
    // Custom providers never show the links, and no card shows them while it is collapsed.
    m_linkRow->setVisible(!m_provider.isCustom && m_expanded);
    setAccessibleName(m_provider.name);
    m_options->setAccessibleName(optionsName(m_provider.name));
    setAccessibleDescription(m_selected ? QStringLiteral("Active provider") : QString());
}

void ProviderCard::syncModelRows()
{
    const QStringList &models = m_provider.models;
    // The keyboard on a model removed goes to the next model, or the one before, or the field that adds one.
    const bool focusLeft = KeyedWidgets::sync(m_rows, m_modelList, models, [this](const QString &model) {
        auto *row = new ModelRow(model);
        // Each new row's signals carry its model name, so the card re-emits them as requests for
        // that model.
        connect(row, &ModelRow::selectRequested, this, [this, model] { Q_EMIT modelSelectRequested(model); });
        connect(row, &ModelRow::removeRequested, this, [this, model] { Q_EMIT removeModelRequested(model); });
        return row;
    });
    if (focusLeft)
        m_newModel->setFocus(Qt::OtherFocusReason);
    // A lone model cannot be removed: with models [a] no row offers removal, and with [a, b] both
    // rows do.
    const bool removable = models.size() >= 2;
    for (const QString &model : models) {
        ModelRow *row = m_rows.value(model);
        // Comparing the optional with the name marks only the selected model; with no selection,
        // no row is marked.
        row->setSelected(m_provider.selectedModel == model);
        row->setRemovable(removable);
    }
}

QList<ModelRow *> ProviderCard::modelRows()
{
    // Returned in the provider's model order, and only for models that have a row.
    ensureExpandedSection();
    QList<ModelRow *> rows;
    for (const QString &model : m_provider.models) {
        if (ModelRow *row = m_rows.value(model))
            rows.append(row);
    }
    return rows;
}

void ProviderCard::load()
{
    // Base URL and model at once; the key once the card has been drawn, so that no keyring work comes
    // before the window's frame. It is read anew each time (it may have been changed outside Kivo), and
    // a read already under way no longer counts.
    m_tester->setInputs(m_tester->apiKey(), m_provider.baseURL, m_provider.selectedModel.value_or(QString()));
    // Bumping the counter makes any read still in flight stale, because readKey's callback
    // compares its own number against it.
    ++m_keyRead;
    m_keyWanted = true;
    // Requests a paint, which is where the key read is started.
    update();
}

void ProviderCard::readKey()
{
    // This read's number; any later load() or readKey() increments the counter, and this answer is
    // then dropped.
    const quint64 read = ++m_keyRead;
    m_providerManager.readApiKey(
        m_provider, this, [this, read](const std::optional<QString> &key, const std::optional<KeychainError> &) {
            if (read != m_keyRead)
                return;
            m_tester->setInputs(key.value_or(QString()), m_provider.baseURL,
                                m_provider.selectedModel.value_or(QString()));
        });
}

void ProviderCard::addModel()
{
    // Surrounding spaces are dropped before the checks, so "  m1  " is requested as "m1".
    const QString model = m_newModel->text().trimmed();
    // A name the store would refuse stays in the field, to be typed again.
    if (model.isEmpty() || !ProviderInput::modelProblem(model).isEmpty())
        return;
    // "Add" is disabled as the field empties: the keyboard goes back to the field, for the next name.
    if (m_addModel->hasFocus())
        m_newModel->setFocus(Qt::OtherFocusReason);
    Q_EMIT addModelRequested(model);
    // Cleared only after the request is emitted; clearing also disables Add through textChanged.
    m_newModel->clear();
}

QMenu *ProviderCard::makeMenu()
{
    auto *menu = new ActionsMenu(this);
    // Already the active provider, so the menu has no Select entry.
    if (!m_selected)
        menu->addAction(QStringLiteral("Select Provider"), this, &ProviderCard::selectRequested);
    menu->addAction(QStringLiteral("Edit"), this, &ProviderCard::editRequested);
    connect(menu->addDestructiveAction(QStringLiteral("Delete")), &QAction::triggered, this,
            &ProviderCard::deleteRequested);
    // The menu deletes itself once it is closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

void ProviderCard::contextMenuEvent(QContextMenuEvent *event)
{
    MenuOpener::popup(makeMenu(), event->globalPos(), MenuOpener::openedBy(event));
}

// Presses reach the card only where no control, field, model row or the tester took them: the blank
// parts of the header and of the expanded section.
void ProviderCard::mousePressEvent(QMouseEvent *event)
{
    // Remembers a left press, so that a click counts only when the press and the release both
    // happen on the card.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ProviderCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Needs the earlier left press and a release inside the card; releasing after dragging outside
    // does nothing.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        Q_EMIT selectRequested();
}


void ProviderCard::paintEvent(QPaintEvent *)
{
    // std::exchange clears the flag, so one load() starts one key read however many paints follow.
    if (std::exchange(m_keyWanted, false)) {
        // In a later pass: this frame is drawn and shown first.
        QTimer::singleShot(0, this, &ProviderCard::readKey);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A selected card gets a 2-pixel accent border and the others a 1-pixel gray one. The box is
    // inset by half the width so the whole stroke stays inside the widget: 1 pixel on each side
    // for a width of 2.
    const qreal width = m_selected ? 2 : 1;
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    const QPainterPath shape = MaterialShape::roundedRectangle(cornerRadius).path(box);
    painter.fillPath(shape, m_selected ? DesignSystem::Colors::accent.opacity(0.1).resolve()
                                       : DesignSystem::Colors::controlBackground.resolve());
    QPen pen(m_selected ? DesignSystem::Colors::accent.resolve() : DesignSystem::Colors::gray.opacity(0.2).resolve(),
             width);
    pen.setMiterLimit(10);
    painter.strokePath(shape, pen);
}
