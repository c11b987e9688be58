/*
 * Draws the settings tab bar and keeps the per-tab data the base bar has no slot for: symbols sit
 * in a list that follows the tab indices, and tags sit in each tab's data. paintEvent finds the
 * tab under the cursor and passes each tab to paintTab. event() repaints on every hover move or
 * leave, so the highlight follows the cursor. tabInterface makes one accessible interface per
 * index the first time it is asked, registers it with Qt and caches its id; the destructor deletes
 * each cached id.
 */
#include "ui/settings/SettingsTabBar.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/SystemImage.h"
#include "ui/settings/SettingsTabAccessible.h"
#include "ui/settings/SettingsTabBarAccessible.h"
#include "ui/settings/TextStyle.h"

#include <QEvent>
#include <QPainter>

namespace {
constexpr int tabHeight = 50;
constexpr int symbolSize = 18;
constexpr int horizontalPadding = 5;
constexpr int minimumTabWidth = 40;
}

SettingsTabBar::SettingsTabBar(QWidget *parent)
    : QTabBar(parent)
{
    // Runs once per process, on the first bar built, so Qt asks SettingsTabBarAccessible::factory
    // for interfaces; that factory answers only for this class.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(SettingsTabBarAccessible::factory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setAccessibleName(QStringLiteral("Settings pages"));
    setDrawBase(false);
    setExpanding(true);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
    setDocumentMode(true);
    setFont(TextStyle::caption());
    // Without WA_Hover Qt sends no HoverMove or HoverLeave events, and event() would never repaint
    // for the hover highlight.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
}

SettingsTabBar::~SettingsTabBar()
{
    // The interfaces were registered with Qt's accessibility cache; each one is deleted here, so
    // none stays registered with a pointer to this bar.
    for (const QAccessible::Id id : std::as_const(m_tabInterfaces))
        QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface *SettingsTabBar::tabInterface(int index) const
{
    // An index of -1, which tabAt and currentIndex give when there is no tab, yields null, so
    // childAt and focusChild report no child.
    if (index < 0 || index >= count())
        return nullptr;
    const auto it = m_tabInterfaces.constFind(index);
    if (it != m_tabInterfaces.cend())
        return QAccessible::accessibleInterface(*it);
    // The cache is keyed by index, so an interface stands for a tab position. The const_cast
    // exists because the interface keeps a non-const bar while this lookup is const.
    auto *tab = new SettingsTabAccessible(const_cast<SettingsTabBar *>(this), index);
    m_tabInterfaces.insert(index, QAccessible::registerAccessibleInterface(tab));
    return tab;
}

int SettingsTabBar::addTab(const QString &tag, const QString &label, const QString &symbol)
{
    // m_symbols stays parallel to the tab indices because both it and QTabBar::addTab append at
    // the end. paintTab reads it with value(), which gives an empty string past the end.
    m_symbols.append(symbol);
    const int index = QTabBar::addTab(label);
    setTabData(index, tag);
    return index;
}

QString SettingsTabBar::tag(int index) const
{
    return index >= 0 && index < count() ? tabData(index).toString() : QString();
}

// This is a linear search. A duplicate tag resolves to its first tab, and an unknown one gives -1,
// which selectTab ignores and ensurePage turns into null.
int SettingsTabBar::indexOfTag(const QString &tag) const
{
    for (int i = 0; i < count(); ++i) {
        if (this->tag(i) == tag)
            return i;
    }
    return -1;
}

QSize SettingsTabBar::tabSizeHint(int index) const
{
    const int textWidth = fontMetrics().horizontalAdvance(tabText(index));
    // The width is the label plus 5 px on each side, with a floor of 40. A 60 px label gives 70 x
    // 50, and a 20 px label gives 40 x 50.
    return QSize(qMax(minimumTabWidth, textWidth + 2 * horizontalPadding), tabHeight);
}

QSize SettingsTabBar::minimumTabSizeHint(int index) const
{
    // Elision is off, so the minimum is the full size and a tab never shrinks below its label.
    return tabSizeHint(index);
}

bool SettingsTabBar::event(QEvent *event)
{
    if (event->type() == QEvent::HoverMove || event->type() == QEvent::HoverLeave)
        update();
    return QTabBar::event(event);
}

void SettingsTabBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The result is -1 when the cursor is off the bar or between tabs, which matches no index in
    // paintTab.
    const int hovered = underMouse() ? tabAt(mapFromGlobal(QCursor::pos())) : -1;
    for (int i = 0; i < count(); ++i)
        paintTab(painter, i, hovered);
}

void SettingsTabBar::paintTab(QPainter &painter, int index, int hovered) const
{
    // The box is inset 2 px at the sides and 3 px at the top and bottom, so the highlights of
    // neighbouring tabs do not touch.
    const QRectF box = QRectF(tabRect(index)).adjusted(2, 3, -2, -3);
    const bool selected = index == currentIndex();
    // The selected tab gets a 0.2 gray fill and a tab that is only hovered gets 0.1. A tab that is
    // both gets 0.2.
    if (selected || index == hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(DesignSystem::Colors::gray.opacity(selected ? 0.2 : 0.1).resolve());
        painter.drawRoundedRect(box, 6, 6);
    }
    if (selected && hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(DesignSystem::Colors::accent.opacity(0.6).resolve(), 1.5));
        painter.drawRoundedRect(box, 6, 6);
    }
    const QColor color = (selected ? DesignSystem::Colors::accent : DesignSystem::Colors::secondary).resolve();
    // For a 50 px tab the box spans 3 to 47. The symbol spans 7 to 27, and the text starts at 29
    // with height 47 - 27 - 4 = 16, ending 2 px above the box.
    const QRectF symbolBox(box.left(), box.top() + 4, box.width(), symbolSize + 2);
    SystemImage::paint(painter, symbolBox, m_symbols.value(index), symbolSize, color);
    painter.setPen(selected ? color : DesignSystem::Colors::primary.opacity(0.8).resolve());
    painter.setFont(font());
    const QRectF textBox(box.left(), symbolBox.bottom() + 2, box.width(), box.bottom() - symbolBox.bottom() - 4);
    painter.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop, tabText(index));
}
