/*
 * Shows a short message that a link could not be opened, as a plain-text label parented to the
 * link's window and placed near the control the user was using. tell finds the window's existing
 * notice or makes one, so each window has one that later calls reuse; showBy sizes it, places it
 * inside the window and restarts a single-shot timer that hides it. Screen readers hear the same
 * text through Announcer.
 */
#include "ui/design/LinkNotice.h"

#include "platform/LinkOpener.h"
#include "ui/design/Announcer.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/RoundedBox.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

constexpr int shownFor = 5000;
constexpr int padding = 6;

}

LinkNotice::LinkNotice(QWidget *window)
    : QLabel(window)
    , m_hide(new QTimer(this))
{
    setObjectName(QStringLiteral("linkNotice"));
    setTextFormat(Qt::PlainText);
    setText(cannotOpen);
    setContentsMargins(padding, padding / 2, padding, padding / 2);
    // Passes the pointer through and never takes the keyboard, so it does not get in the way of
    // the control it stands beside.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setForegroundRole(QPalette::ToolTipText);
    m_hide->setSingleShot(true);
    m_hide->setInterval(shownFor);
    connect(m_hide, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

LinkNotice *LinkNotice::of(const QWidget *window)
{
    // Direct children only, so a notice that belongs to another window inside this one is not
    // returned; a null window gives null.
    return window ? window->findChild<LinkNotice *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool LinkNotice::open(QWidget *source, const QUrl &url)
{
    if (LinkOpener::open(url))
        return true;
    // A link the rule does not allow fails silently; only an allowed link that no program opened
    // gets the message.
    if (LinkOpener::isAllowed(url))
        tell(source);
    return false;
}

void LinkNotice::tell(QWidget *source)
{
    if (!source)
        return;
    QWidget *window = source->window();
    // Where the user is: the control with the keyboard (a link reached with Tab), the pointer (a link
    // clicked), or the whole source.
    QRect near(source->mapTo(window, QPoint(0, 0)), source->size());
    const QPoint pointer = source->mapFromGlobal(QCursor::pos());
    // The keyboard wins over the pointer; the pointer's place is a 1 by 1 rectangle.
    if (QWidget *focus = QApplication::focusWidget(); focus && (focus == source || source->isAncestorOf(focus)))
        near = QRect(focus->mapTo(window, QPoint(0, 0)), focus->size());
    else if (source->rect().contains(pointer))
        near = QRect(source->mapTo(window, pointer), QSize(1, 1));
    LinkNotice *notice = of(window);
    if (!notice)
        notice = new LinkNotice(window);
    notice->showBy(near);
    Announcer::announce(source, cannotOpen);
}

void LinkNotice::showBy(const QRect &near)
{
    QWidget *window = parentWidget();
    // Sized to its text before placing, so width() and height() hold for the sums below.
    adjustSize();
    const int gap = int(DesignSystem::Spacing::xs);
    // Under it, or above it where the window ends first; never past the window's edges.
    int y = near.bottom() + 1 + gap;
    // Example: near spans 360 to 380 in a 400-high window and the notice is 30 high; placed under,
    // its bottom passes 400, so it moves to 360 minus the gap minus 30.
    if (y + height() > window->height())
        y = near.top() - gap - height();
    const int x = std::clamp(near.left(), 0, std::max(0, window->width() - width()));
    move(x, std::clamp(y, 0, std::max(0, window->height() - height())));
    raise();
    show();
    // Restarting gives each message its full time, even one that replaces a message still showing.
    m_hide->start();
}

void LinkNotice::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(this);
        QColor outline = palette().color(QPalette::ToolTipText);
        outline.setAlphaF(0.25);
        RoundedBox::paint(painter, rect(), 6, palette().color(QPalette::ToolTipBase), outline);
    }
    QLabel::paintEvent(event);
}
