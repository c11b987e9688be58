#include "ui/chat/ChatTopBar.h"

#include "ui/chat/ElidedLabel.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/SystemImage.h"
#include "ui/message/SearchBar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
constexpr int slideMilliseconds = 300;
}

ChatTopBar::ChatTopBar(AppState &appState, QWidget *parent)
    : QWidget(parent)
    , m_searchBar(new SearchBar(appState, this))
    , m_personaName(nullptr)
    , m_personaChip(makePersonaChip())
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("chatTopBar"));
    auto *layout = new QVBoxLayout(this);
    const int inset = DesignSystem::value(DesignSystem::Spacing::base);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->addWidget(m_searchBar);
    layout->addWidget(m_personaChip, 0, Qt::AlignHCenter);
    setFixedHeight(0);
    hide();

    m_animation->setDuration(slideMilliseconds);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setFixedHeight(value.toInt()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] { setVisible(m_presented); });
}

QWidget *ChatTopBar::makePersonaChip()
{
    auto *chip = new QWidget(this);
    chip->setObjectName(QStringLiteral("activePersonaChip"));
    auto *layout = new QHBoxLayout(chip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignSystem::value(DesignSystem::Spacing::xs));
    layout->addWidget(new SystemImage(QStringLiteral("person.crop.circle"), 12, DesignSystem::Colors::secondary, 1.0, chip));
    m_personaName = new ElidedLabel(DesignSystem::Colors::secondary, chip);
    m_personaName->setFont(DesignSystem::systemFont(12, QFont::Medium));
    layout->addWidget(m_personaName);
    return chip;
}

QString ChatTopBar::personaName() const
{
    return m_personaName->text();
}

void ChatTopBar::present(bool shown, bool search, const QString &personaName, bool animated)
{
    m_personaName->setText(personaName);
    m_personaChip->setVisible(!search);
    if (shown == m_presented)
        return;
    m_presented = shown;
    m_animation->stop();
    const int target = shown ? barHeight : 0;
    if (!animated) {
        setFixedHeight(target);
        setVisible(shown);
        return;
    }
    show();
    m_animation->setStartValue(height());
    m_animation->setEndValue(target);
    m_animation->start();
}
