/*
 * Builds and paints the 24-point "+" button. The constructor creates the menu with its single
 * action, forwards that action's trigger as selectImageRequested, lets MenuOpener show the menu
 * and repaints on hover changes. paintEvent draws a tinted rounded square, a ring while focused
 * and the symbol.
 */
#include "ui/chat/ImageMenuButtonView.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/MaterialShape.h"
#include "ui/design/MenuOpener.h"
#include "ui/design/PointingHandHover.h"
#include "ui/design/ShortcutText.h"
#include "ui/design/SystemImage.h"

#include <QMenu>
#include <QPainter>

namespace {
constexpr int side = 24;
constexpr int symbolSize = 12;
}

ImageMenuButtonView::ImageMenuButtonView(QWidget *parent)
    : QToolButton(parent)
    , m_menu(new QMenu(this))
    , m_hover(PointingHandHover::install(this))
{
    setFixedSize(side, side);
    setFocusPolicy(Qt::TabFocus);
    // The same text goes into the tooltip and the menu entry, so both show the keys that
    // addFileShortcut() returns.
    const QString shortcut = ShortcutText::of(addFileShortcut());
    setToolTip(QStringLiteral("Add image (%1)").arg(shortcut));
    setAccessibleName(QStringLiteral("Add image"));

    // The shortcut is shown only: the application command of the same keys opens the dialog.
    m_addFile = m_menu->addAction(QIcon(SystemImage::pixmap(QStringLiteral("plus"), 12,
                                                           palette().color(QPalette::WindowText), devicePixelRatioF())),
                                QStringLiteral("Add File") + QLatin1Char('\t') + shortcut);
    m_addFile->setObjectName(QStringLiteral("addFileAction"));
    connect(m_addFile, &QAction::triggered, this, &ImageMenuButtonView::selectImageRequested);
    MenuOpener::install(this, [this] { return m_menu; });
    // qOverload picks the argument-less update(), since QWidget::update is overloaded.
    connect(m_hover, &PointingHandHover::hoveredChanged, this, qOverload<>(&QWidget::update));
}

QKeySequence ImageMenuButtonView::addFileShortcut()
{
    return QKeySequence(QStringLiteral("Ctrl+Shift+P"));
}

QSize ImageMenuButtonView::sizeHint() const
{
    return QSize(side, side);
}

void ImageMenuButtonView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0, 0, side, side);
    painter.fillPath(MaterialShape::roundedRectangle(DesignSystem::value(DesignSystem::Radius::medium)).path(frame),
                     DesignSystem::Colors::gray.opacity(0.1).resolve());
    // A ring however the keyboard came here (Tab, or the window when the input is off): the user sees it.
    if (hasFocus()) {
        painter.setPen(QPen(DesignSystem::Colors::accent.opacity(0.6).resolve(), 1.5));
        // The path is inset by half the 1.5 pen width so the stroke stays inside the 24 by 24
        // frame instead of being clipped at its edge.
        painter.drawPath(MaterialShape::roundedRectangle(DesignSystem::value(DesignSystem::Radius::medium))
                             .path(frame.adjusted(0.75, 0.75, -0.75, -0.75)));
    }
    // While pressed, only the symbol dims, to 70% opacity; the background and ring are already
    // drawn at full opacity.
    painter.setOpacity(isDown() ? 0.7 : 1.0);
    SystemImage::paint(painter, frame, QStringLiteral("plus"), symbolSize, DesignSystem::Colors::primary.resolve());
}
