/*
 * Keeps a painted canvas sized to the viewport's width and to its content's height. The scroll
 * area is not widget-resizable, so fitCanvas sets that size. m_appeared is set on showEvent and
 * cleared on a non-spontaneous hide. Model content and in-use changes rebuild the list only while
 * it is set. The first show rebuilds, scrolls to the top and, after a delay, centres the
 * subclass's appearRow.
 */
#include "ui/selector/SelectorList.h"

#include "ui/selector/SelectorListCanvas.h"
#include "ui/selector/SelectorModel.h"

#include <QScrollBar>
#include <QTimer>

#include <cmath>

SelectorList::SelectorList(SelectorModel &model, QWidget *parent)
    : QScrollArea(parent)
    , m_model(model)
    , m_canvas(new SelectorListCanvas)
{
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setWidget(m_canvas);
    m_canvas->setAutoFillBackground(false);
    connect(m_canvas, &SelectorListCanvas::rowClicked, this, [this](int row) { rowClicked(row); });
    connect(&model, &SelectorModel::selectedIndexChanged, this, &SelectorList::selectionChanged);
    // Hidden lists are laid out again when they appear.
    auto refresh = [this] {
        if (m_appeared)
            refreshContent();
    };
    connect(&model, &SelectorModel::contentChanged, this, refresh);
    connect(&model, &SelectorModel::inUseChanged, this, refresh);
}

void SelectorList::refreshContent()
{
    // rebuild runs first so that fitCanvas reads the new contentHeight. The selection is applied
    // again because the rows may have changed.
    rebuild();
    fitCanvas();
    m_canvas->setSelectedRow(model().selectedIndex());
}

void SelectorList::fitCanvas()
{
    // ceil keeps a fractional last pixel, e.g. a contentHeight of 412.3 gives 413.
    m_canvas->resize(viewport()->width(), int(std::ceil(m_canvas->contentHeight())));
}

void SelectorList::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    fitCanvas();
}

void SelectorList::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    if (m_appeared)
        return;
    // Shown again (a tab switch or the end of an empty result): a fresh list starts at its top.
    m_appeared = true;
    refreshContent();
    verticalScrollBar()->setValue(0);
    const int row = appearRow();
    if (row >= 0) {
        // The timer is tied to this, so it does not fire after the list is destroyed. The row is
        // the one chosen at show time.
        QTimer::singleShot(appearScrollDelayMilliseconds, this, [this, row] { centreRow(row); });
    }
}

void SelectorList::hideEvent(QHideEvent *event)
{
    QScrollArea::hideEvent(event);
    // Spontaneous hides (from the window system) keep m_appeared, so the scroll position survives
    // the window being shown again.
    if (!event->spontaneous())
        m_appeared = false;
}

// By default, every index change scrolls.
bool SelectorList::scrollsTo(int) const
{
    return true;
}

void SelectorList::selectionChanged()
{
    const int row = model().selectedIndex();
    m_canvas->setSelectedRow(row);
    if (m_appeared && scrollsTo(row))
        centreRow(row);
}

void SelectorList::centreRow(int row)
{
    const QRectF rect = m_canvas->rowRect(row);
    if (rect.isEmpty())
        return;
    // Fits the canvas first so that the scroll range covers the current content. For example, a
    // row centred at y 500 in a 200 px viewport gives a value of 400. The scroll bar clamps the
    // value to its range, so top rows stay at 0.
    fitCanvas();
    verticalScrollBar()->setValue(int(std::lround(rect.center().y() - viewport()->height() / 2.0)));
}
