/*
 * Lays out a symbol, a title and a hint in a centred column between two equal stretches, and keeps
 * the two labels in the secondary colour. setMode changes only the symbol and the title; the hint
 * text is fixed.
 */
#include "ui/selector/SelectorEmptyState.h"

#include "ui/design/Appearance.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/SystemImage.h"

#include <QLabel>
#include <QVBoxLayout>

SelectorEmptyState::SelectorEmptyState(QWidget *parent)
    : QWidget(parent)
    , m_symbol(new SystemImage(QStringLiteral("magnifyingglass"), 24, DesignSystem::Colors::secondary))
    , m_title(new QLabel)
    , m_hint(new QLabel(hint))
{
    setObjectName(QStringLiteral("selectorEmptyState"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->addStretch(1);
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    layout->addWidget(m_hint, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    m_title->setObjectName(QStringLiteral("selectorEmptyTitle"));
    m_title->setFont(DesignSystem::systemFont(13, QFont::DemiBold));
    m_hint->setFont(DesignSystem::bodyFont());
    // Runs now and again on every Appearance change, resolving the secondary colour at that
    // moment, so the labels follow the current appearance.
    refreshColors();
    connect(&Appearance::shared(), &Appearance::changed, this, &SelectorEmptyState::refreshColors);
    // Starts in Models mode, so the symbol and title are set before any caller calls setMode.
    setMode(SelectorMode::Models);
}

void SelectorEmptyState::setMode(SelectorMode mode)
{
    const bool models = mode == SelectorMode::Models;
    m_symbol->setName(models ? QStringLiteral("magnifyingglass") : QStringLiteral("person.crop.circle"));
    m_title->setText(models ? QStringLiteral("No models found") : QStringLiteral("No personas found"));
}

QString SelectorEmptyState::title() const
{
    return m_title->text();
}

QString SelectorEmptyState::symbol() const
{
    return m_symbol->name();
}

void SelectorEmptyState::refreshColors()
{
    // Only the labels are recoloured here; the symbol gets its colour in the constructor.
    for (QLabel *label : {m_title, m_hint}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, DesignSystem::Colors::secondary.resolve());
        label->setPalette(palette);
    }
}
