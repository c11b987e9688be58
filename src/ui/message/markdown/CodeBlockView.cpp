#include "ui/message/markdown/CodeBlockView.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/RoundedBox.h"
#include "ui/message/markdown/CodeBlockTopBar.h"
#include "ui/message/markdown/HighlightedCodeBlockContent.h"
#include "ui/message/markdown/SidewaysScroller.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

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

void CodeBlockView::paintEvent(QPaintEvent *)
{
    constexpr int cornerRadius = 6;
    QPainter p(this);
    RoundedBox::paint(p, rect(), cornerRadius, DesignSystem::Colors::primary.opacity(m_dark ? 0.1 : 1.0 / 30).resolve(),
                      DesignSystem::Colors::primary.opacity(0.1).resolve());
}
