/*
 * Paints one persona as a checkable button: a mark, the name, and a menu button on the right. A
 * click, Return or Space emits selectRequested() but leaves the checked state alone. Only
 * setSelected() changes it, and refresh() then mirrors it and repaints. The menu offers Select (on
 * a row not selected), Edit and Delete. It opens from the menu button, a context click, the menu
 * key or Shift+F10.
 */
#include "ui/settings/personas/PersonaRowView.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/IconButton.h"
#include "ui/design/MaterialShape.h"
#include "ui/design/MenuOpener.h"
#include "ui/design/SystemImage.h"
#include "ui/settings/ActionsMenu.h"
#include "ui/settings/TextStyle.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>

namespace {

constexpr int padding = 10;
constexpr int spacing = 10;
constexpr int markSize = 12;
constexpr int markSpacing = 6;
constexpr qreal cornerRadius = 8;

}

PersonaRowView::PersonaRowView(const Persona &persona, bool isSelected, QWidget *parent)
    : QAbstractButton(parent)
    , m_persona(persona)
    , m_selected(isSelected)
    , m_menuButton(new IconButton(QStringLiteral("ellipsis.circle"), 12, this))
{
    // Checkable so the row carries a checked state that mirrors the selection.
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_menuButton->setSymbolOpacity(0.7);
    m_menuButton->setColors(DesignSystem::Colors::secondary, DesignSystem::Colors::primary);
    // The keyboard reaches the menu from the row itself (the menu key or Shift+F10): Tab goes row to row.
    m_menuButton->setFocusPolicy(Qt::NoFocus);
    // Opens below the button, its right edge under the button's.
    m_menuOpener = MenuOpener::install(m_menuButton, [this] { return makeMenu(); }, Qt::AlignRight);
    // Space and Return both end in this signal.
    connect(this, &QAbstractButton::clicked, this, &PersonaRowView::selectRequested);
    refresh();
}

void PersonaRowView::setPersona(const Persona &persona)
{
    // Equal data skips the refresh and its repaint.
    if (m_persona == persona)
        return;
    m_persona = persona;
    refresh();
}

void PersonaRowView::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    refresh();
}

void PersonaRowView::refresh()
{
    // The name goes to assistive technology as it is; as the button's text it would be read as a mnemonic.
    setAccessibleName(m_persona.name);
    // Named after its persona: each row has one.
    m_menuButton->setAccessibleName(QStringLiteral("Actions for ") + m_persona.name);
    // setChecked does not go through nextCheckState, so this is how the checked state changes.
    setChecked(m_selected);
    update();
}

// QAbstractButton calls this on each click of a checkable button; left empty, so the click never
// toggles the state.
void PersonaRowView::nextCheckState()
{
    // The mark follows the store, never the click.
}

int PersonaRowView::rowHeight()
{
    const int text = QFontMetrics(TextStyle::weighted(TextStyle::body(), QFont::DemiBold)).height();
    // Measured with the bold font for every row, so selecting never changes the height; a
    // temporary button supplies the menu button's height. Text of 17 and a button of 24 give 24 +
    // 20 = 44.
    return qMax(text, IconButton(QStringLiteral("ellipsis.circle"), 12).sizeHint().height()) + 2 * padding;
}

QSize PersonaRowView::sizeHint() const
{
    return QSize(200, rowHeight());
}

QSize PersonaRowView::minimumSizeHint() const
{
    // Leaves 20 points for the name beside the mark, the gaps and the menu button.
    return QSize(padding * 2 + markSize + markSpacing + spacing + m_menuButton->sizeHint().width() + 20, rowHeight());
}

QFont PersonaRowView::nameFont() const
{
    return m_selected ? TextStyle::weighted(TextStyle::body(), QFont::DemiBold) : TextStyle::body();
}

QRect PersonaRowView::nameRect() const
{
    const int left = padding + markSize + markSpacing;
    // Uses the menu button's current width, laid out in resizeEvent().
    const int right = width() - padding - m_menuButton->width() - spacing;
    return QRect(left, 0, qMax(0, right - left), height());
}

QString PersonaRowView::displayedName() const
{
    // Newlines become spaces, so a multi-line name fits the single drawn line before eliding.
    const QString line = QString(m_persona.name).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QFontMetrics(nameFont()).elidedText(line, Qt::ElideRight, nameRect().width());
}

void PersonaRowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-pixel outline on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = MaterialShape::roundedRectangle(cornerRadius).path(box);
    // Selection wins over hover.
    const DesignColor fill = m_selected     ? DesignSystem::Colors::accent.opacity(0.1)
                             : m_rowHovered ? DesignSystem::Colors::gray.opacity(0.1)
                                            : DesignSystem::Colors::clear;
    painter.fillPath(shape, fill.resolve());
    if (m_selected) {
        painter.setPen(QPen(DesignSystem::Colors::accent.opacity(0.3).resolve(), 1));
        painter.drawPath(shape);
    }
    if (hasFocus()) {
        painter.setPen(QPen(DesignSystem::Colors::accent.opacity(0.6).resolve(), 1.5));
        // The focus ring sits one point inside the outline.
        painter.drawPath(MaterialShape::roundedRectangle(cornerRadius).path(box.adjusted(1, 1, -1, -1)));
    }

    const QRectF mark(padding, (height() - markSize) / 2.0, markSize, markSize);
    QColor markColor = (m_selected ? DesignSystem::Colors::accent : DesignSystem::Colors::secondary).resolve();
    markColor.setAlphaF(markColor.alphaF() * 0.7);
    SystemImage::paint(painter, mark, m_selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                       markSize, markColor);

    painter.setFont(nameFont());
    painter.setPen((m_selected ? DesignSystem::Colors::primary : DesignSystem::Colors::secondary).resolve());
    painter.drawText(nameRect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, displayedName());
}

void PersonaRowView::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    const QSize button = m_menuButton->sizeHint();
    // Right-aligned at its size hint, one padding from the edge, and centred vertically.
    m_menuButton->setGeometry(width() - padding - button.width(), (height() - button.height()) / 2, button.width(),
                              button.height());
}

void PersonaRowView::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_rowHovered = true;
    update();
}

void PersonaRowView::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_rowHovered = false;
    update();
}

QMenu *PersonaRowView::makeMenu()
{
    auto *menu = new ActionsMenu(this);
    // Select is offered only on a row that isn't selected.
    if (!m_selected)
        menu->addAction(QStringLiteral("Select"), this, &PersonaRowView::selectRequested);
    menu->addAction(QStringLiteral("Edit"), this, &PersonaRowView::editRequested);
    connect(menu->addDestructiveAction(QStringLiteral("Delete")), &QAction::triggered, this,
            &PersonaRowView::deleteRequested);
    // Deleted on close, so each opening builds a fresh menu that matches the current selection.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

void PersonaRowView::contextMenuEvent(QContextMenuEvent *event)
{
    // From the keyboard the menu opens under the row's left side, since there is no pointer
    // position to use.
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                  : mapToGlobal(QPoint(padding, height()));
    MenuOpener::popup(makeMenu(), at, MenuOpener::openedBy(event));
}

void PersonaRowView::keyPressEvent(QKeyEvent *event)
{
    // Return selects like Space.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // click() emits clicked, so Return selects through the same path as Space.
        click();
        return;
    }
    // Shift+F10 counts only with Shift alone; the menu opens from the menu button as if opened by
    // the keyboard.
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        m_menuOpener->open(MenuOpener::OpenedBy::Keyboard);
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
