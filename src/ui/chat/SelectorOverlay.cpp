#include "ui/chat/SelectorOverlay.h"

#include "app/state/AppState.h"
#include "app/state/SelectorManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/PersonaManager.h"
#include "engine/ProviderConfigurationManager.h"
#include "ui/selector/ModelSelector.h"
#include "ui/selector/SelectorModel.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

SelectorOverlay::SelectorOverlay(AppState &appState, ProviderConfigurationManager &providers,
                                 PersonaManager &personas, SelectorFactory factory, QWidget *parent)
    : QWidget(parent)
    , m_selectorManager(*appState.selectorManager())
    , m_providers(providers)
    , m_personas(personas)
    , m_factory(std::move(factory))
    , m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("selectorOverlay"));
    if (!m_factory) {
        m_factory = [this, &appState, &providers, &personas](QWidget *parent) {
            auto *selector = new ModelSelector(appState, providers, personas, parent);
            SelectorModel *model = &selector->model();
            connect(model, &SelectorModel::modelSelected, this, &SelectorOverlay::applyModelChoice);
            connect(model, &SelectorModel::personaSelected, this, &SelectorOverlay::applyPersonaChoice);
            connect(model, &SelectorModel::dismissed, this, &SelectorOverlay::dismissSelector);
            return selector;
        };
    }
    m_fade->setDuration(fadeMilliseconds);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { setPresence(value.toReal()); });
    connect(&m_selectorManager, &SelectorManager::isModelSelectorVisibleChanged, this, &SelectorOverlay::visibilityChanged);
    hide();
    visibilityChanged();
}

void SelectorOverlay::applyModelChoice(const Provider &provider, const QString &model)
{
    QMetaObject::invokeMethod(
        this,
        [this, provider, model] {
            m_providers.selectProvider(provider.id);
            m_providers.setSelectedModel(provider.id, model);
            hideSelector();
        },
        Qt::QueuedConnection);
}

void SelectorOverlay::applyPersonaChoice(const std::optional<Persona> &persona)
{
    QMetaObject::invokeMethod(
        this,
        [this, persona] {
            m_personas.setSelectedPersona(persona);
            m_personas.saveSelectedPersona();
            hideSelector();
        },
        Qt::QueuedConnection);
}

void SelectorOverlay::dismissSelector()
{
    QMetaObject::invokeMethod(this, [this] { hideSelector(); }, Qt::QueuedConnection);
}

void SelectorOverlay::prepare()
{
    if (m_selector)
        return;
    QWidget *selector = m_factory(this);
    selector->setGeometry(rect().adjusted(selectorInset, selectorInset, -selectorInset, -selectorInset));
    if (QWidget *panel = selector->findChild<QWidget *>(QStringLiteral("selectorPanel"))) {
        // In strips: an image as tall as the panel would be filled by Qt's painting threads, started for it.
        constexpr int strip = 64;
        const qreal ratio = devicePixelRatioF();
        QImage image(QSize(panel->width(), strip) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        for (int top = 0; top < panel->height(); top += strip) {
            image.fill(Qt::transparent);
            panel->render(&image, QPoint(), QRegion(0, top, panel->width(), strip));
        }
    }
    delete selector;
}

void SelectorOverlay::hideSelector()
{
    m_selectorManager.setModelSelectorVisible(false);
    m_selectorManager.setLastSelectorAction(QString());
}

void SelectorOverlay::visibilityChanged()
{
    const bool visible = m_selectorManager.isModelSelectorVisible();
    if (visible && !m_selector) {
        m_selector = m_factory(this);
        m_selector->setGraphicsEffect(new QGraphicsOpacityEffect(m_selector));
        placeSelector();
    }
    if (visible) {
        show();
        raise();
        m_selector->show();
    } else if (m_selector && m_selector->isAncestorOf(QApplication::focusWidget())) {
        // Closed by a command rather than by a pick or Escape: the keyboard goes back to the message input.
        NotificationCenter::defaultCenter().post(NotificationName::focusTextInput);
    }
    m_fade->stop();
    const qreal target = visible ? 1.0 : 0.0;
    if (m_presence == target) {
        // Closed before the fade in drew a frame (or opened when fully shown): an animation from a value
        // to itself reports no value, so the end state is reached here.
        setPresence(target);
        return;
    }
    m_fade->setStartValue(m_presence);
    m_fade->setEndValue(target);
    m_fade->start();
}

void SelectorOverlay::setPresence(qreal presence)
{
    m_presence = presence;
    if (m_selector) {
        // Faded only while it comes and goes: the selector fades its own content when switching tabs,
        // and Qt's opacity effects do not nest.
        if (presence >= 1) {
            m_selector->setGraphicsEffect(nullptr);
        } else {
            auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_selector->graphicsEffect());
            if (!effect) {
                effect = new QGraphicsOpacityEffect(m_selector);
                m_selector->setGraphicsEffect(effect);
            }
            effect->setOpacity(presence);
        }
    }
    update();
    if (presence > 0 || m_selectorManager.isModelSelectorVisible())
        return;
    hide();
    delete m_selector;
}

void SelectorOverlay::placeSelector()
{
    // The selector keeps its place while it fades: resizing it would lay the whole panel out again on
    // every frame of the fade.
    if (m_selector)
        m_selector->setGeometry(rect().adjusted(selectorInset, selectorInset, -selectorInset, -selectorInset));
}

void SelectorOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, float(dimOpacity * m_presence)));
}

void SelectorOverlay::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        NotificationCenter::defaultCenter().post(NotificationName::dismissModelSelector);
}

void SelectorOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeSelector();
}
