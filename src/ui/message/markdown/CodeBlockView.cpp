#include "ui/message/markdown/CodeBlockView.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/RoundedBox.h"
#include "ui/highlight/HighlighterManager.h"
#include "ui/message/markdown/CodeBlockTopBar.h"
#include "ui/message/markdown/CodeBlockViewAccessible.h"
#include "ui/message/markdown/CodeCopyButton.h"
#include "ui/message/markdown/CodeTextPane.h"
#include "ui/message/markdown/HighlightedCodeBlockContent.h"
#include "ui/message/markdown/ResidentLayouts.h"
#include "ui/message/markdown/SidewaysScroller.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

CodeBlockView::CodeBlockView(QWidget *parent)
    : QWidget(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(CodeBlockViewAccessible::factory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    updateFocusPolicy();
}

CodeBlockView::~CodeBlockView()
{
    ResidentLayouts::shared().forget(this);
}

void CodeBlockView::makeParts()
{
    m_topBar = new CodeBlockTopBar(this);
    m_scroll = new SidewaysScroller(this);
    m_content = new HighlightedCodeBlockContent;
    m_scroll->setWidget(m_content);
    updateFocusPolicy();
}

void CodeBlockView::updateFocusPolicy()
{
    setFocusPolicy(isBuilt() ? Qt::NoFocus : Qt::TabFocus);
}

std::optional<int> CodeBlockView::heightWithoutParts(const QString &code)
{
    // Printable ASCII, tabs and line feeds take one line each in the code font: no fallback font changes a
    // line's height, and no carriage return, separator or control character breaks lines otherwise.
    qsizetype lines = 1;
    for (const QChar c : code) {
        const char16_t u = c.unicode();
        if (u == u'\n')
            ++lines;
        else if ((u < 0x20 && u != u'\t') || u > 0x7e)
            return std::nullopt;
    }
    // Laid out as the pane lays it out: its height is a fixed part and the same height per line.
    struct Metrics {
        QString fontKey;
        qreal first = 0; // one line with the margins
        qreal line = 0;
    };
    static Metrics metrics;
    const QFont font = HighlighterManager::codeFont();
    if (metrics.fontKey != font.key()) {
        CodeTextPane pane;
        pane.setPlain(QStringLiteral("x"), font, Qt::black);
        metrics.first = pane.document()->size().height();
        pane.setPlain(QStringLiteral("x\nx"), font, Qt::black);
        metrics.line = pane.document()->size().height() - metrics.first;
        metrics.fontKey = font.key();
    }
    const qreal pane = std::ceil(metrics.first + qreal(lines - 1) * metrics.line);
    return CodeBlockTopBar::rowHeight + 2 * CodeBlockTopBar::padding + int(pane) + 2;
}

void CodeBlockView::setCode(const QString &language, const QString &code, bool dark, bool partsNow)
{
    m_language = language;
    m_code = code;
    m_dark = dark;
    m_hasCode = true;
    if (!isBuilt()) {
        const std::optional<int> height = partsNow ? std::nullopt : heightWithoutParts(code);
        if (height) {
            setFixedHeight(*height);
            update();
        } else {
            ensureBuilt();
        }
        return;
    }
    showCode();
    ResidentLayouts::shared().touch(this, [this] { return release(); });
}

void CodeBlockView::showCode()
{
    m_topBar->setLanguage(m_language);
    m_topBar->setCodeText(m_code);
    m_topBar->setDark(m_dark);
    m_content->setCode(m_code, m_language, m_dark);
    fitHeight();
    update();
}

void CodeBlockView::ensureBuilt()
{
    if (!isBuilt()) {
        makeParts();
        if (m_hasCode)
            showCode();
        // Parts made after the block was shown are shown by hand.
        if (isVisible()) {
            m_topBar->show();
            m_scroll->show();
        }
    }
    ResidentLayouts::shared().touch(this, [this] { return release(); });
}

bool CodeBlockView::release()
{
    if (!isBuilt())
        return true;
    // Code being selected or copied, the window's keyboard in the block, or the copy button's confirmation
    // showing keeps its parts. The window's focus, not the block's last focused child: Qt keeps naming that
    // after the keyboard has moved on.
    const CodeTextPane *pane = m_content->textPane();
    const bool selected = pane && pane->selection().first != pane->selection().second;
    if (selected || isAncestorOf(window()->focusWidget()) || m_topBar->copyButton()->showCopied())
        return false;
    delete std::exchange(m_topBar, nullptr);
    delete std::exchange(m_scroll, nullptr); // with the content inside it
    m_content = nullptr;
    updateFocusPolicy();
    ResidentLayouts::shared().forget(this);
    Q_EMIT layoutReleased();
    return true;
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
    if (event->type() == QEvent::LayoutRequest && isBuilt())
        fitHeight();
    return QWidget::event(event);
}

void CodeBlockView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Reached by Tab without its parts: they are made, and the code takes the keyboard, as if Tab had
    // gone to it.
    ensureBuilt();
    if (CodeTextPane *pane = m_content->textPane())
        pane->setFocus(event->reason());
}

void CodeBlockView::resizeEvent(QResizeEvent *)
{
    if (isBuilt())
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
    // Given up, the block keeps the height its code had.
    if (!isBuilt())
        return {0, minimumHeight()};
    return {0, m_topBar->height() + m_content->sizeHint().height() + 2};
}

QSize CodeBlockView::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void CodeBlockView::paintEvent(QPaintEvent *event)
{
    if (!isBuilt()) {
        // Drawn without its parts (the view around it makes them before it draws): made on the next turn.
        QTimer::singleShot(0, this, [this] { ensureBuilt(); });
    } else {
        ResidentLayouts::shared().touch(this, [this] { return release(); });
    }
    constexpr int cornerRadius = 6;
    QPainter p(this);
    // The outline shows where the keyboard is while the code has it.
    const QWidget *focus = QApplication::focusWidget();
    const bool focused = focus && m_content && focus == m_content->textPane();
    RoundedBox::paint(p, rect(), cornerRadius, DesignSystem::Colors::primary.opacity(m_dark ? 0.1 : 1.0 / 30).resolve(),
                      focused ? DesignSystem::Colors::accent.resolve() : DesignSystem::Colors::primary.opacity(0.1).resolve(),
                      event->rect());
}

void CodeBlockView::codeFocusChanged()
{
    // The outline only: the parts inside cover the rest.
    update(QRegion(rect()) - QRegion(rect().adjusted(1, 1, -1, -1)));
}
