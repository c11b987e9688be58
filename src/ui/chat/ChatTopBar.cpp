/*
 * Builds a bar that starts hidden at zero height. present() makes the find bar and the persona
 * chip the first time each is needed, then slides the bar's fixed height between 0 and barHeight.
 * The finished handler sets visibility from m_presented, so a bar sliding out hides only at the
 * end.
 */
#include "ui/chat/ChatTopBar.h"

#include "ui/design/DesignSystem.h"
#include "ui/message/ActivePersonaIndicator.h"
#include "ui/message/search/SearchBar.h"

#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
constexpr int slideMilliseconds = 300;
}

ChatTopBar::ChatTopBar(AppState &appState, PersonaManager &personas, QWidget *parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_personas(personas)
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("chatTopBar"));
    auto *layout = new QVBoxLayout(this);
    const int inset = DesignSystem::value(DesignSystem::Spacing::base);
    layout->setContentsMargins(inset, inset, inset, inset);
    // Starting at zero height means the first animated present() slides in from nothing.
    setFixedHeight(0);
    hide();

    m_animation->setDuration(slideMilliseconds);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setFixedHeight(value.toInt()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] { setVisible(m_presented); });
}

void ChatTopBar::present(bool shown, bool search, const std::optional<Persona> &persona, bool animated)
{
    if (search && !m_searchBar) {
        // It shows itself while find is open.
        m_searchBar = new SearchBar(m_appState, this);
        // Index 0 puts the find bar above the chip, which is added after it.
        static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_searchBar);
    }
    if (persona && !m_personaChip) {
        m_personaChip = new ActivePersonaIndicator(m_personas, *persona, this);
        layout()->addWidget(m_personaChip);
        layout()->setAlignment(m_personaChip, Qt::AlignVCenter);
    }
    if (persona)
        m_personaChip->setPersona(*persona);
    // The chip hides while find is open or no persona is given, and otherwise keeps the last
    // persona it was set to.
    if (m_personaChip)
        m_personaChip->setVisible(!search && persona);
    // The chip and the find bar are brought up to date even when the shown state is unchanged;
    // only the animation is skipped.
    if (shown == m_presented)
        return;
    m_presented = shown;
    // Stopping first lets a reversal start from the current height: hiding at 21 points mid-slide
    // animates 21 to 0 over the full 300 ms.
    m_animation->stop();
    const int target = shown ? barHeight : 0;
    if (!animated) {
        setFixedHeight(target);
        setVisible(shown);
        return;
    }
    // Shown before the slide starts, so a bar sliding out stays visible until it ends.
    show();
    m_animation->setStartValue(height());
    m_animation->setEndValue(target);
    m_animation->start();
}
