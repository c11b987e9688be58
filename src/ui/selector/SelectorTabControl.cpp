#include "ui/selector/SelectorTabControl.h"

#include "ui/selector/SelectorTabButton.h"

#include <QHBoxLayout>

SelectorTabControl::SelectorTabControl(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("selectorTabControl"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(4);
    for (SelectorMode mode : SelectorModes::allCases) {
        auto *button = new SelectorTabButton(SelectorModes::rawValue(mode), this);
        button->setObjectName(SelectorModes::rawValue(mode).toLower() + QStringLiteral("TabButton"));
        connect(button, &SelectorTabButton::clicked, this, [this, mode] {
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
    for (qsizetype i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setSelected(SelectorModes::allCases.at(i) == mode);
}

SelectorTabButton *SelectorTabControl::button(SelectorMode mode) const
{
    return m_buttons.at(SelectorModes::allCases.indexOf(mode));
}
