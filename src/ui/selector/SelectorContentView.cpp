/*
 * Shows one of three children (the models list, the personas list or the empty state), each
 * filling this widget, and animates tab switches between them. Before a switch, the model's
 * modeAboutToChange makes beginSlide take a picture of what is shown. On contentChanged, refresh
 * picks the child to show. On modeChanged, startSlide gives the live child an opacity effect and
 * starts m_slide. Each animation value goes through setProgress, which moves and fades the child
 * and repaints the picture behind it. When the animation finishes, endSlide drops the picture and
 * the effect.
 */
#include "ui/selector/SelectorContentView.h"

#include "ui/selector/SelectorEmptyState.h"
#include "ui/selector/SelectorModel.h"
#include "ui/selector/SelectorModelsList.h"
#include "ui/selector/SelectorPersonasList.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVariantAnimation>

namespace {
using Direction = SelectorModel::AnimationDirection;
}

SelectorContentView::SelectorContentView(SelectorModel &model, ProviderConfigurationManager &providers,
                                         PersonaManager &personas, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_modelsList(new SelectorModelsList(model, providers, this))
    , m_personasList(new SelectorPersonasList(model, personas, this))
    , m_emptyState(new SelectorEmptyState(this))
    , m_slide(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("selectorContentView"));
    m_modelsList->hide();
    m_personasList->hide();
    m_emptyState->hide();
    m_slide->setDuration(slideMilliseconds);
    m_slide->setEasingCurve(QEasingCurve::InOutQuad);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setProgress(v.toReal()); });
    connect(m_slide, &QVariantAnimation::finished, this, &SelectorContentView::endSlide);
    connect(&model, &SelectorModel::modeAboutToChange, this, &SelectorContentView::beginSlide);
    connect(&model, &SelectorModel::modeChanged, this, &SelectorContentView::startSlide);
    connect(&model, &SelectorModel::contentChanged, this, &SelectorContentView::refresh);
    refresh();
}

// With a direction, the leaving side is the opposite of the entering side: leftToRight gives the
// outgoing content -1 (it leaves to the left) and the incoming content +1 (it comes from the
// right). With none, the edge depends only on the list: Models is +1 and the other mode is -1.
int SelectorContentView::slideEdge(SelectorMode list, int direction, bool insertion)
{
    switch (Direction(direction)) {
    case Direction::leftToRight:
        return insertion ? 1 : -1;
    case Direction::rightToLeft:
        return insertion ? -1 : 1;
    case Direction::none:
        break;
    }
    return list == SelectorMode::Models ? 1 : -1;
}

bool SelectorContentView::isSliding() const
{
    return m_slide->state() == QAbstractAnimation::Running;
}

// An empty model shows the empty state in either mode, but the empty state still gets the mode so
// that its title and symbol match the tab. When the target is already shown, nothing moves.
void SelectorContentView::refresh()
{
    const SelectorMode mode = m_model.selectorMode();
    m_emptyState->setMode(mode);
    QWidget *target = m_emptyState;
    if (!m_model.isEmpty())
        target = mode == SelectorMode::Models ? static_cast<QWidget *>(m_modelsList) : m_personasList;
    if (target == m_current)
        return;
    QWidget *old = m_current;
    m_current = target;
    if (old) {
        old->setGraphicsEffect(nullptr);
        old->hide();
    }
    // Places the new child at the current progress before it is shown, so that during a slide it
    // appears at the slide's offset instead of at rest.
    setProgress(m_progress);
    m_current->show();
}

// Stops any running slide and settles it first. stop() does not emit finished, so endSlide is
// called by hand, and grab then captures resting content instead of a half-shifted one.
void SelectorContentView::beginSlide(SelectorMode from, SelectorMode to)
{
    m_slide->stop();
    endSlide();
    m_outgoing = grab();
    const int direction = int(m_model.animationDirection());
    m_outgoingEdge = slideEdge(from, direction, false);
    m_incomingEdge = slideEdge(to, direction, true);
}

void SelectorContentView::startSlide()
{
    // With no picture (a mode change without a preceding beginSlide), there is nothing to slide.
    if (m_outgoing.isNull())
        return;
    // The new content starts outside, transparent.
    if (m_current && !m_current->graphicsEffect())
        m_current->setGraphicsEffect(new QGraphicsOpacityEffect(m_current));
    setProgress(0);
    m_slide->start();
}

void SelectorContentView::setProgress(qreal progress)
{
    m_progress = progress;
    if (m_current) {
        // For example, width 300, m_incomingEdge 1 and progress 0.25 give lround(0.75 × 300) =
        // 225, so the child sits 225 px to the right. At progress 1, or with edge 0, it fills
        // rect().
        const int offset = int(std::lround(m_incomingEdge * (1 - progress) * width()));
        m_current->setGeometry(rect().translated(offset, 0));
        if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_current->graphicsEffect()))
            effect->setOpacity(progress);
    }
    update();
}

void SelectorContentView::endSlide()
{
    m_outgoing = QPixmap();
    m_incomingEdge = 0;
    m_outgoingEdge = 0;
    if (m_current)
        m_current->setGraphicsEffect(nullptr);
    setProgress(1);
}

// The outgoing picture moves towards its edge as it fades. With edge -1, width 300 and progress
// 0.5, it is drawn at x = -150 with opacity 0.5. The children paint over it.
void SelectorContentView::paintEvent(QPaintEvent *)
{
    if (m_outgoing.isNull())
        return;
    QPainter painter(this);
    painter.setOpacity(1 - m_progress);
    painter.drawPixmap(QPointF(m_outgoingEdge * m_progress * width(), 0), m_outgoing);
}

void SelectorContentView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Reapplies the progress so that the current child takes the new width and offset.
    setProgress(m_progress);
}
