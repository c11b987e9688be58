/*
 * Paints a combo box without the style's frame: the current text elided at the right, a chevron at
 * the right edge, and an accent outline only while focused. The popup stays QComboBox's own. The
 * first box constructed installs the accessibility factory for the whole process, and Polish names
 * the popup list after the box. Both size hints come from font metrics, the widest item, the
 * chevron and the padding constants.
 */
#include "ui/settings/FlatComboBox.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/PointingHandHover.h"
#include "ui/design/SystemImage.h"
#include "ui/settings/FlatComboBoxAccessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QEvent>
#include <QPainter>

#include <utility>

namespace {
constexpr int chevronSize = 10;
constexpr int padding = 6;
}

FlatComboBox::FlatComboBox(QWidget *parent)
    : QComboBox(parent)
{
    // This is a function-local static, and exchange returns false only on the first call, so the
    // factory is installed once however many boxes are built.
    static bool installed = false;
    if (!std::exchange(installed, true))
        QAccessible::installFactory(FlatComboBoxAccessible::factory);
    PointingHandHover::install(this);
}

bool FlatComboBox::event(QEvent *event)
{
    // The list of choices is named after the box (screen readers reach it as the box's child).
    if (event->type() == QEvent::Polish && view()->accessibleName().isEmpty())
        view()->setAccessibleName(accessibleName());
    return QComboBox::event(event);
}

QSize FlatComboBox::sizeHint() const
{
    int width = 0;
    for (int i = 0; i < count(); ++i)
        width = qMax(width, fontMetrics().horizontalAdvance(itemText(i)));
    // The width is the widest item's text plus the chevron and three paddings (left, between text
    // and chevron, right). Example: a widest item of 80 px gives 80 + 10 + 18 = 108 px wide, and
    // the height is the font height + 12.
    return QSize(width + chevronSize + 3 * padding, fontMetrics().height() + 2 * padding);
}

QSize FlatComboBox::minimumSizeHint() const
{
    // Leaves room for about eight average characters, so the box can shrink and elide the choice;
    // the height is the same as sizeHint's.
    return QSize(chevronSize + 3 * padding + fontMetrics().averageCharWidth() * 8, sizeHint().height());
}

void FlatComboBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased outline inside the widget's rect.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (hasFocus()) {
        painter.setPen(QPen(DesignSystem::Colors::accent.opacity(0.7).resolve(), 1.5));
        painter.drawRoundedRect(box, 6, 6);
    }
    const QRectF chevron(box.right() - padding - chevronSize, box.top(), chevronSize, box.height());
    SystemImage::paint(painter, chevron, QStringLiteral("chevron.down"), chevronSize,
                       DesignSystem::Colors::secondary.resolve());
    // The text box ends one padding before the chevron, and the chevron sits one padding from the
    // right. This is the same three-padding sum that sizeHint counts.
    const QRectF textBox = box.adjusted(padding, 0, -(2 * padding + chevronSize), 0);
    // A disabled box draws its text in the palette's disabled text colour.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.setFont(font());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(currentText(), Qt::ElideRight, int(textBox.width())));
}
