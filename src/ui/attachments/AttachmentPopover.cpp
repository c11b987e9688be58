/*
 * Places a popover window next to its anchor tile and builds its contents: a header row with a
 * painted source icon, a title, an optional capture time and an optional trailing widget, plus
 * dividers and coloured labels. showAnchored() sizes the popover first, because anchoredPosition()
 * works from its current size, and then moves and shows it. paintEvent() fills the window colour
 * and draws a one-pixel grey border.
 */
#include "ui/attachments/AttachmentPopover.h"

#include "ui/attachments/AttachmentSource.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// The popover keeps this distance from its tile and from the screen edges.
constexpr int gap = 6;
constexpr int headerIconSide = 24;

// Paints the source icon, or the symbol in the secondary colour.
class HeaderIcon : public QWidget {
public:
    HeaderIcon(const std::optional<QIcon> &icon, const QString &symbol, QWidget *parent)
        : QWidget(parent)
        , m_icon(icon)
        , m_symbol(symbol)
    {
        setFixedSize(headerIconSide, headerIconSide);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        AttachmentSource::paintIcon(painter, QRectF(rect()), m_icon, m_symbol, 20,
                                    DesignSystem::Colors::secondary.resolve());
    }

private:
    std::optional<QIcon> m_icon;
    QString m_symbol;
};
}

AttachmentPopover::AttachmentPopover(QWidget *anchor)
    : Popover(anchor)
{
    // Readers hear the popover under its tile's name ("Image from Firefox").
    setAccessibleName(anchor->accessibleName());
}

QPoint AttachmentPopover::anchoredPosition() const
{
    // Without an anchor the popover stays where it is.
    if (!anchor())
        return pos();
    const QSize size = this->size();
    const QRect anchorRect(anchor()->mapToGlobal(QPoint(0, 0)), anchor()->size());
    const QScreen *screen = anchor()->screen();
    // Without a screen the available area is the popover's own rectangle at the anchor's top-left,
    // so the clamping below puts x at the anchor's left plus the gap.
    const QRect available = screen ? screen->availableGeometry() : QRect(anchorRect.topLeft(), size);
    // Centred under the tile: an anchor starting at x 100 and 40 wide has centre 119, so a popover
    // 200 wide starts at 19 before clamping.
    int x = anchorRect.center().x() - size.width() / 2;
    int y = anchorRect.bottom() + 1 + gap;
    // Flips above the tile only when it does not fit below but does fit above; otherwise it stays
    // below, and y is never clamped.
    if (y + size.height() > available.bottom() - gap && anchorRect.top() - gap - size.height() >= available.top())
        y = anchorRect.top() - gap - size.height();
    // Keeps the gap from both screen edges, so 19 on a screen starting at 0 becomes 6; a popover
    // wider than the screen less both gaps has its upper bound raised to the lower one and sits at
    // the left edge plus the gap.
    x = qBound(available.left() + gap, x, qMax(available.left() + gap, available.right() - gap - size.width()));
    return QPoint(x, y);
}

void AttachmentPopover::showAnchored()
{
    // Not adjustSize(): it would cut a top-level window down to two thirds of the screen.
    resize(sizeHint().expandedTo(minimumSize()));
    // Positioned after the resize, because the position depends on the final size.
    move(anchoredPosition());
    show();
}

QWidget *AttachmentPopover::makeHeader(const std::optional<QIcon> &icon, const QString &symbol,
                                       const QString &title, const std::optional<QString> &capturedAt,
                                       QWidget *trailing)
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(DesignSystem::value(DesignSystem::Spacing::small));
    row->addWidget(new HeaderIcon(icon, symbol, header), 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(DesignSystem::value(DesignSystem::Spacing::xs));
    // The object names let these labels be found by name.
    QLabel *titleLabel = makeLabel(title, DesignSystem::systemFont(13, QFont::DemiBold),
                                   DesignSystem::Colors::primary.resolve(), header);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titles->addWidget(titleLabel);
    if (capturedAt) {
        QLabel *captured = makeLabel(QStringLiteral("Captured at ") + *capturedAt, DesignSystem::systemFont(10),
                                     DesignSystem::Colors::secondary.resolve(), header);
        captured->setObjectName(QStringLiteral("capturedAtLabel"));
        titles->addWidget(captured);
    }
    // Stretch 1 gives the titles the spare width, so the trailing widget sits at the right end.
    row->addLayout(titles, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    return header;
}

QFrame *AttachmentPopover::makeDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    // A plain HLine frame draws in WindowText, so that role carries the grey at 30 % opacity.
    palette.setColor(QPalette::WindowText, DesignSystem::Colors::gray.opacity(0.3).resolve());
    line->setPalette(palette);
    return line;
}

QLabel *AttachmentPopover::makeLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    PlainText::setLabelText(label, text);
    label->setFont(font);
    QPalette palette = label->palette();
    // QLabel draws its text in WindowText, so that role carries the colour.
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

void AttachmentPopover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(DesignSystem::Colors::gray.opacity(0.4).resolve());
    // The half-pixel inset keeps the one-pixel pen's stroke inside the widget on every edge.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
