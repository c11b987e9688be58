/*
 * Builds the row of tab buttons, one per SelectorModes::allCases entry and in that order, and
 * keeps their selected states in line with the mode the selector sets. A click only reports a
 * requested switch through modeChanged. The visible change happens when the selector calls
 * setMode().
 */
#include "ui/selector/SelectorTabControl.h"

#include "ui/selector/SelectorTabAccessible.h"
#include "ui/selector/SelectorTabButton.h"

#include <QAccessible>
#include <QHBoxLayout>

SelectorTabControl::SelectorTabControl(QWidget *parent)
    : QWidget(parent)
{
    // The static runs once per process, so any number of controls installs the accessibility
    // factory only once.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(SelectorTabAccessible::factory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("selectorTabControl"));
    setAccessibleName(QStringLiteral("Selector tabs"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(4);
    for (SelectorMode mode : SelectorModes::allCases) {
        auto *button = new SelectorTabButton(SelectorModes::rawValue(mode), this);
        button->setObjectName(SelectorModes::rawValue(mode).toLower() + QStringLiteral("TabButton"));
        connect(button, &SelectorTabButton::clicked, this, [this, mode] {
            // A click on the tab already shown emits nothing.
            if (mode != m_mode)
                Q_EMIT modeChanged(m_mode, mode);
        });
        layout->addWidget(button, 1);
        m_buttons.append(button);
    }
    setMode(m_mode);
}

void SelectorTabControl::setMode(SelectorMode mode)
{
    m_mode = mode;
    for (qsizetype i = 0; i < m_buttons.size(); ++i) {
        SelectorTabButton *button = m_buttons.at(i);
        // m_buttons was filled in allCases order, so index i holds the button for allCases.at(i).
        const bool selected = SelectorModes::allCases.at(i) == mode;
        // Only buttons whose state actually changes notify assistive technologies.
        if (button->isSelected() == selected)
            continue;
        button->setSelected(selected);
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(button, changed);
        QAccessible::updateAccessibility(&event);
    }
}

SelectorTabButton *SelectorTabControl::button(SelectorMode mode) const
{
    return m_buttons.at(SelectorModes::allCases.indexOf(mode));
}
