#include "ui/selector/ModelSelector.h"

#include "ui/design/ConditionalMaterialView.h"
#include "ui/selector/SelectorContentView.h"
#include "ui/selector/SelectorModel.h"
#include "ui/selector/SelectorSearchField.h"
#include "ui/selector/SelectorTabControl.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int shadowBlur = 20;
constexpr int shadowOffset = 10;
constexpr qreal shadowOpacity = 0.2;

// The application's selector commands: they win over the field's own use of these keys.
bool isSelectorCommand(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    return mods == Qt::ControlModifier && (event->key() == Qt::Key_K || event->key() == Qt::Key_P);
}

// The selector's own keys in the search field.
bool isSelectorKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

// A soft shadow of a rounded rectangle of size, blurred by shadowBlur on every side.
QPixmap makeShadow(const QSize &size, qreal dpr)
{
    const QSize full = size + QSize(2 * shadowBlur, 2 * shadowBlur);
    QPixmap pixmap(full * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Layers from the blur's outer edge inwards add up to about the full opacity under the panel.
    constexpr int layers = shadowBlur;
    qreal weights = 0;
    for (int i = 0; i <= layers; ++i)
        weights += (qreal(i) / layers) * (qreal(i) / layers);
    for (int i = layers; i >= 0; --i) {
        const qreal grow = i;
        const QRectF rect = QRectF(QPointF(shadowBlur, shadowBlur), size).adjusted(-grow, -grow, grow, grow);
        const qreal t = 1 - qreal(i) / layers;
        painter.setBrush(QColor::fromRgbF(0, 0, 0, float(shadowOpacity * t * t / weights)));
        painter.drawRoundedRect(rect, ModelSelector::cornerRadius + grow, ModelSelector::cornerRadius + grow);
    }
    return pixmap;
}

// The shadow of the smallest panel with round corners, whose corners, edges and middle the shadow of any
// panel is drawn from (drawShadow): every layer's straight edge begins shadowMargin in from the shadow's
// outer edge. An image of the whole shadow (about 1.1 MB for the usual panel) is never kept.
constexpr int shadowMargin = shadowBlur + int(ModelSelector::cornerRadius);

QPixmap shadowTile(qreal dpr)
{
    const QString key = QStringLiteral("kivo-selector-shadow@%1").arg(dpr);
    QPixmap shadow;
    if (!QPixmapCache::find(key, &shadow)) {
        const int side = 2 * int(ModelSelector::cornerRadius) + 1;
        shadow = makeShadow(QSize(side, side), dpr);
        QPixmapCache::insert(key, shadow);
    }
    return shadow;
}

// The tile stretched over target in nine pieces: its corners as they are, its edges and middle stretched.
void drawShadow(QPainter &painter, const QRect &target, const QPixmap &tile)
{
    const qreal dpr = tile.devicePixelRatio();
    const qreal side = tile.width();
    const qreal margin = shadowMargin * dpr;
    const qreal middle = side - 2 * margin;
    const int edge = std::min(shadowMargin, std::min(target.width(), target.height()) / 2);
    const int columns[] = {target.left(), target.left() + edge, target.right() + 1 - edge, target.right() + 1};
    const int rows[] = {target.top(), target.top() + edge, target.bottom() + 1 - edge, target.bottom() + 1};
    const qreal sourceStarts[] = {0, margin, margin + middle};
    const qreal sourceSizes[] = {margin, middle, margin};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRect piece(QPoint(columns[column], rows[row]), QPoint(columns[column + 1] - 1, rows[row + 1] - 1));
            if (piece.isEmpty())
                continue;
            painter.drawPixmap(piece, tile,
                               QRectF(sourceStarts[column], sourceStarts[row], sourceSizes[column], sourceSizes[row]));
        }
    }
}

}

ModelSelector::ModelSelector(AppState &appState, ProviderConfigurationManager &providers, PersonaManager &personas,
                             QWidget *parent)
    : QWidget(parent)
    , m_model(new SelectorModel(appState, providers, personas, this))
    , m_tabs(new SelectorTabControl)
    , m_searchField(new SelectorSearchField)
{
    setObjectName(QStringLiteral("modelSelector"));
    setAccessibleName(QStringLiteral("Model and Persona Selector"));
    m_content = new SelectorContentView(*m_model, providers, personas);

    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabs);
    layout->addWidget(m_searchField);
    auto *hairline = new QWidget;
    hairline->setObjectName(QStringLiteral("selectorHairline"));
    hairline->setFixedHeight(1);
    hairline->setAutoFillBackground(true);
    QPalette hairlinePalette = hairline->palette();
    hairlinePalette.setColor(QPalette::Window, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.2f * 0.5f));
    hairline->setPalette(hairlinePalette);
    layout->addWidget(hairline);
    layout->addWidget(m_content, 1);
    m_panel = new ConditionalMaterialView(body, Material::ultraThick, MaterialShape::roundedRectangle(cornerRadius), this);
    m_panel->setObjectName(QStringLiteral("selectorPanel"));
    m_panel->setAccessibleName(accessibleName());

    QLineEdit *input = m_searchField->lineEdit();
    input->installEventFilter(this);
    setFocusProxy(input);

    connect(m_tabs, &SelectorTabControl::modeChanged, m_model,
            [this](SelectorMode, SelectorMode to) { m_model->switchMode(to); });
    connect(m_searchField, &SelectorSearchField::textChanged, m_model, &SelectorModel::setSearchText);
    connect(m_searchField, &SelectorSearchField::settingsPressed, m_model, &SelectorModel::openSettingsForMode);
    connect(m_model, &SelectorModel::searchTextChanged, this,
            [this] { m_searchField->setText(m_model->searchText()); });
    connect(m_model, &SelectorModel::modeChanged, this, &ModelSelector::modeChanged);
    connect(m_model, &SelectorModel::focusSearchRequested, this, [this] {
        if (isVisible())
            m_searchField->lineEdit()->setFocus(Qt::OtherFocusReason);
    });
    modeChanged();
}

ModelSelector::~ModelSelector()
{
    // The field goes before the model it feeds.
    m_searchField->lineEdit()->removeEventFilter(this);
    disconnect(m_searchField, nullptr, m_model, nullptr);
}

QWidget *ModelSelector::panel() const
{
    return m_panel;
}

void ModelSelector::modeChanged()
{
    m_tabs->setMode(m_model->selectorMode());
    m_searchField->setMode(m_model->selectorMode());
}

bool ModelSelector::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_searchField->lineEdit())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Left unaccepted, so the window's shortcut runs (a line edit would take Ctrl+K to delete to the end
        // of the line). The selector's own keys are never shortcuts while the field has the focus.
        if (isSelectorCommand(key)) {
            key->ignore();
            return true;
        }
        if (isSelectorKey(key->key())) {
            key->accept();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            return true; // the focus stays in the selector
        if (isSelectorKey(key->key()) || isSelectorCommand(key))
            return m_model->handleKey(key->key(), key->modifiers());
    }
    return false;
}

void ModelSelector::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab || m_model->handleKey(event->key(), event->modifiers()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

QRect ModelSelector::panelGeometry() const
{
    const int width = std::max(minimumPanelWidth, std::min(maximumPanelWidth, this->width()));
    const int height = std::min(maximumPanelHeight, this->height());
    QRect panel(0, 0, width, height);
    panel.moveCenter(rect().center());
    return panel;
}

void ModelSelector::placePanel()
{
    const QRect panel = panelGeometry();
    if (m_panel->geometry() != panel)
        m_panel->setGeometry(panel);
    if (panel.isEmpty())
        m_shadow = QPixmap();
    else if (m_shadow.isNull() || m_shadow.devicePixelRatio() != devicePixelRatioF())
        m_shadow = shadowTile(devicePixelRatioF());
}

void ModelSelector::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePanel();
}

void ModelSelector::paintEvent(QPaintEvent *)
{
    if (m_shadow.isNull())
        return;
    QPainter painter(this);
    const QRect panel = m_panel->geometry();
    drawShadow(painter, panel.adjusted(-shadowBlur, -shadowBlur, shadowBlur, shadowBlur).translated(0, shadowOffset),
               m_shadow);
}

void ModelSelector::mousePressEvent(QMouseEvent *event)
{
    // A click on the panel (its blank parts included) stays here; around it, it reaches the dimming layer.
    if (m_panel->geometry().contains(event->position().toPoint()))
        event->accept();
    else
        event->ignore();
}
