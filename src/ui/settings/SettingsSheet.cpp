#include "ui/settings/SettingsSheet.h"

#include "ui/design/IconButton.h"
#include "ui/design/ReadingOrderFocus.h"
#include "ui/design/ScreenFit.h"
#include "ui/design/ScreenFitWatch.h"
#include "ui/settings/SheetHeaderView.h"
#include "ui/settings/SheetScrollArea.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

SettingsSheet::SettingsSheet(const QString &title, int contentPadding, const QSize &preferredSize, QWidget *parent)
    : QDialog(parent)
    , m_header(new SheetHeaderView(title, contentPadding))
    , m_preferredSize(preferredSize)
{
    setWindowTitle(title);
    connect(m_header, &SheetHeaderView::closeRequested, this, [this] { reject(); });
    setWindowModality(Qt::WindowModal);
    setSizeGripEnabled(false);
    resize(preferredSize);
    connect(new ScreenFitWatch(this), &ScreenFitWatch::fitDue, this, &SettingsSheet::fitToScreen);
}

void SettingsSheet::setContent(QWidget *form, QWidget *actions, int gap)
{
    m_form = form;
    m_actions = actions;
    m_gap = gap;
    m_scrollArea = SheetScrollArea::wrap(form);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    if (gap > 0)
        layout->addSpacing(gap);
    layout->addWidget(m_scrollArea, 1);
    layout->addWidget(actions);
    // Sections that come and go (a tester, model rows, text grown larger) change what the form asks for.
    form->installEventFilter(this);
}

void SettingsSheet::setLeastSize(const QSize &size)
{
    m_leastSize = size;
}

void SettingsSheet::setFollowsForm(bool follows)
{
    m_followsForm = follows;
}

void SettingsSheet::setVisible(bool visible)
{
    // Its size before it is placed: a dialog is placed over its parent (within the screen) as it is shown.
    if (visible && !isVisible())
        fitToScreen();
    QDialog::setVisible(visible);
}

bool SettingsSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_form && event->type() == QEvent::LayoutRequest && !m_fitDue) {
        m_fitDue = true;
        QMetaObject::invokeMethod(this, [this] {
            m_fitDue = false;
            fitToScreen();
        }, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}

int SettingsSheet::heightForForm(int width) const
{
    QLayout *form = m_form->layout();
    const int formHeight = !form                   ? m_form->sizeHint().height()
                           : form->hasHeightForWidth() ? form->totalHeightForWidth(width)
                                                       : form->totalSizeHint().height();
    return m_header->sizeHint().height() + m_gap + formHeight + m_actions->sizeHint().height();
}

void SettingsSheet::fitToScreen()
{
    if (!m_form)
        return;
    ensurePolished();
    QSize room = ScreenFit::room(this);
    if (room.isEmpty())
        room = QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The least it can be: the header, the actions and a little of the form, as wide as the form's fields
    // (the form scrolls only up and down); never more than the screen.
    // The least size asked for counts only where the screen has room for it: a sheet as large as the screen
    // could not be resized at all.
    QSize least = layout()->totalMinimumSize();
    least.setWidth(std::max(least.width(), m_form->minimumSizeHint().width()));
    if (m_leastSize.width() < room.width())
        least.setWidth(std::max(least.width(), m_leastSize.width()));
    if (m_leastSize.height() < room.height())
        least.setHeight(std::max(least.height(), m_leastSize.height()));
    least = least.boundedTo(room);

    // Opening: its preferred size. Up: the size it has, which the user may have chosen.
    const bool opening = !isVisible();
    int width = opening ? m_preferredSize.width() : this->width();
    int height = opening ? m_preferredSize.height() : this->height();
    width = std::clamp(width, least.width(), room.width());
    if (m_followsForm)
        height = std::max(height, heightForForm(width));
    height = std::clamp(height, least.height(), room.height());

    setMinimumSize(least);
    setMaximumSize(room);
    if (QSize(width, height) != size())
        resize(width, height);
    // Grown past an edge of the screen: back in, as far as needed.
    ScreenFit::keepOnScreen(this);
}

bool SettingsSheet::focusNextPrevChild(bool next)
{
    // Asked by Qt as the control with the keyboard is hidden: the keyboard stays near where it was.
    QWidget *focus = QApplication::focusWidget();
    if (focus && isVisible() && isAncestorOf(focus) && !focus->isVisible() && handToNearest(focus))
        return true;
    // The form's parts are placed after the frame: Tab follows the form as it reads.
    return ReadingOrderFocus::move(this, next) || QDialog::focusNextPrevChild(next);
}

bool SettingsSheet::handToNearest(QWidget *hidden)
{
    const QRect was(hidden->mapTo(this, QPoint(0, 0)), hidden->size());
    QWidget *nearest = nullptr;
    qint64 nearestDistance = std::numeric_limits<qint64>::max();
    for (QWidget *stop : ReadingOrderFocus::stops(this)) {
        if (stop == m_header->closeButton())
            continue;
        const QRect at(stop->mapTo(this, QPoint(0, 0)), stop->size());
        const qint64 dx = std::max({0, at.left() - was.right(), was.left() - at.right()});
        const qint64 dy = std::max({0, at.top() - was.bottom(), was.top() - at.bottom()});
        const qint64 distance = dx * dx + dy * dy;
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = stop;
        }
    }
    if (!nearest)
        return false;
    nearest->setFocus(Qt::OtherFocusReason);
    if (m_scrollArea && m_scrollArea->widget()->isAncestorOf(nearest))
        m_scrollArea->ensureWidgetVisible(nearest);
    return true;
}
