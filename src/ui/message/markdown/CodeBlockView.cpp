#include "ui/message/markdown/CodeBlockView.h"

#include "ui/design/DesignSystem.h"
#include "ui/message/markdown/CodeBlockTopBar.h"
#include "ui/message/markdown/HighlightedCodeBlockContent.h"
#include "ui/message/markdown/SidewaysScroller.h"

#include <QEvent>
#include <qdrawutil.h>
#include <QPainter>

#include <algorithm>
#include <array>
#include <utility>

CodeBlockView::CodeBlockView(QWidget *parent)
    : QWidget(parent),
      m_topBar(new CodeBlockTopBar(this)),
      m_scroll(new SidewaysScroller(this)),
      m_content(new HighlightedCodeBlockContent)
{
    m_scroll->setWidget(m_content);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CodeBlockView::setCode(const QString &language, const QString &code, bool dark)
{
    m_language = language;
    m_code = code;
    m_dark = dark;
    m_topBar->setLanguage(language);
    m_topBar->setCodeText(code);
    m_topBar->setDark(dark);
    m_content->setCode(code, language, dark);
    fitHeight();
    update();
}

void CodeBlockView::fitHeight()
{
    m_scroll->fitWidget();
    setFixedHeight(sizeHint().height());
    // Placed at once: a block whose height stays gets no resize event.
    placeParts();
}

bool CodeBlockView::event(QEvent *event)
{
    // The code changed its size (highlighted text arrived, say).
    if (event->type() == QEvent::LayoutRequest)
        fitHeight();
    return QWidget::event(event);
}

void CodeBlockView::resizeEvent(QResizeEvent *)
{
    placeParts();
}

void CodeBlockView::placeParts()
{
    // A one-pixel outline around the bar and the code.
    const int inner = std::max(width() - 2, 0);
    m_topBar->setGeometry(1, 1, inner, m_topBar->height());
    m_scroll->setGeometry(1, 1 + m_topBar->height(), inner, std::max(height() - 2 - m_topBar->height(), 0));
}

QSize CodeBlockView::sizeHint() const
{
    return {0, m_topBar->height() + m_content->sizeHint().height() + 2};
}

QSize CodeBlockView::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

namespace {

// A band of an edge of the box, across the edge: from and to in pixels from the block's border.
struct EdgeBand {
    qreal from = 0;
    qreal to = 0;
    QColor color;
};

// The colours across an edge of the image, in runs of equal colour: the line at pos, step by step in
// device pixels along (dx, dy) from (x, y).
QList<EdgeBand> edgeBands(const QImage &image, int x, int y, int dx, int dy, int count, qreal ratio)
{
    QList<EdgeBand> bands;
    for (int i = 0; i < count; ++i) {
        const QColor color = image.pixelColor(x + i * dx, y + i * dy);
        if (!bands.isEmpty() && bands.last().color == color)
            bands.last().to = (i + 1) / ratio;
        else
            bands.append({i / ratio, (i + 1) / ratio, color});
    }
    return bands;
}

// Fills rect in bands of a few dozen lines: Qt splits a fill of about a hundred lines or more across
// its GUI thread pool, and handing the pieces over and waiting for them costs several times the fill.
void fillInBands(QPainter &p, const QRectF &rect, const QColor &color)
{
    constexpr qreal bandLines = 64;
    for (qreal y = rect.top(); y < rect.bottom(); y += bandLines)
        p.fillRect(QRectF(rect.left(), y, rect.width(), std::min(bandLines, rect.bottom() - y)), color);
}

} // namespace

void CodeBlockView::paintEvent(QPaintEvent *)
{
    // The outlined box. Its corners come from a small image made once per look (an antialiased rounded
    // outline as tall as the block cost a third of each frame of a long answer); its straight edges and
    // inside are plain fills in the image's colours (stretching the image's pieces cost more than the code).
    constexpr int radius = 6;
    constexpr int corner = radius + 2;
    constexpr int side = 2 * corner + 1;
    const QColor fill = DesignSystem::Colors::primary.opacity(m_dark ? 0.1 : 1.0 / 30).resolve();
    const QColor outline = DesignSystem::Colors::primary.opacity(0.1).resolve();
    const qreal ratio = devicePixelRatioF();
    struct Look {
        QRgb fill = 0;
        QRgb outline = 0;
        qreal ratio = 0;
        QPixmap box;
        QList<EdgeBand> edge; // across an edge, from the border inwards (the box is symmetric)
    };
    static std::array<Look, 4> looks; // light and dark, at a screen's ratio or two
    static size_t nextLook = 0;
    auto look = std::find_if(looks.begin(), looks.end(), [&](const Look &l) {
        return l.fill == fill.rgba() && l.outline == outline.rgba() && l.ratio == ratio && !l.box.isNull();
    });
    if (look == looks.end()) {
        look = looks.begin() + std::exchange(nextLook, (nextLook + 1) % looks.size());
        QPixmap box(QSize(side, side) * ratio);
        box.setDevicePixelRatio(ratio);
        box.fill(Qt::transparent);
        QPainter p(&box);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(fill);
        p.setPen(QPen(outline, 1));
        p.drawRoundedRect(QRectF(0, 0, side, side).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        p.end();
        const int middle = box.width() / 2;
        *look = {fill.rgba(), outline.rgba(), ratio, box,
                 edgeBands(box.toImage(), middle, 0, 0, 1, int(corner * ratio), ratio)};
    }
    QPainter p(this);
    const QRect inside = rect().adjusted(corner, corner, -corner, -corner);
    if (inside.isEmpty())
        return qDrawBorderPixmap(&p, rect(), QMargins(corner, corner, corner, corner), look->box);
    const QPixmap &box = look->box;
    const qreal w = width();
    const qreal h = height();
    const qreal c = corner * ratio;
    const qreal far = (corner + 1) * ratio;
    p.drawPixmap(QPointF(0, 0), box, QRectF(0, 0, c, c));
    p.drawPixmap(QPointF(w - corner, 0), box, QRectF(far, 0, c, c));
    p.drawPixmap(QPointF(0, h - corner), box, QRectF(0, far, c, c));
    p.drawPixmap(QPointF(w - corner, h - corner), box, QRectF(far, far, c, c));
    for (const EdgeBand &band : std::as_const(look->edge)) {
        const qreal thickness = band.to - band.from;
        p.fillRect(QRectF(corner, band.from, inside.width(), thickness), band.color);
        p.fillRect(QRectF(corner, h - band.to, inside.width(), thickness), band.color);
        fillInBands(p, QRectF(band.from, corner, thickness, inside.height()), band.color);
        fillInBands(p, QRectF(w - band.to, corner, thickness, inside.height()), band.color);
    }
    fillInBands(p, inside, fill);
}
