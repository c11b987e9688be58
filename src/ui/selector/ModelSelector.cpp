#include "ui/selector/ModelSelector.h"

#include "app/SelectorManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

ModelSelector::ModelSelector(SelectorManager &selector, QWidget *parent)
    : QWidget(parent)
    , m_selector(selector)
    , m_label(new QLabel(this))
{
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    m_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_label);
    connect(&selector, &SelectorManager::stateChanged, this, &ModelSelector::refresh);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, NotificationName::switchToModels,
                       [this](const Notification &) { m_selector.setSelectorMode(SelectorMode::Models); });
    center.addObserver(this, NotificationName::switchToPersonas,
                       [this](const Notification &) { m_selector.setSelectorMode(SelectorMode::Personas); });
    center.addObserver(this, NotificationName::dismissModelSelector, [this](const Notification &) { close(); });
    refresh();
}

void ModelSelector::refresh()
{
    setVisible(m_selector.isModelSelectorVisible());
    m_label->setText(SelectorModes::rawValue(m_selector.selectorMode()));
    if (isVisible())
        setFocus();
}

void ModelSelector::close()
{
    if (!m_selector.isModelSelectorVisible())
        return;
    m_selector.setModelSelectorVisible(false);
    m_selector.setLastSelectorAction(QString());
    NotificationCenter::defaultCenter().post(NotificationName::focusTextInput);
}

void ModelSelector::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(event);
}
