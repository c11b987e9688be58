/*
 * Shows text as a stack of CodeTextView pieces of at most pieceSize characters, built in slices of
 * about sliceMs driven by a zero-interval timer. setText keeps the leading built pieces whose text
 * is unchanged, rebuilding all on a font or color change, and resumes building; each slice stacks
 * the views top to bottom and emits heightChanged.
 */
#include "ui/message/markdown/PlainTextView.h"

#include "ui/message/markdown/CodeTextView.h"

#include <QElapsedTimer>

namespace {
constexpr int sliceMs = 8;
}

PlainTextView::PlainTextView(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_builder.setInterval(0);
    connect(&m_builder, &QTimer::timeout, this, &PlainTextView::buildSome);
}

QStringList PlainTextView::cut(const QString &text)
{
    QStringList pieces;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = std::min(start + pieceSize, text.size());
        if (end < text.size()) {
            // A piece breaks just after the last newline in its window; with pieceSize 8192 and a
            // newline at 5000, the first piece has 5001 characters.
            const qsizetype newline = text.lastIndexOf(u'\n', end - 1);
            // With no newline past start, the cut steps back one place rather than split a
            // surrogate pair.
            if (newline > start)
                end = newline + 1;
            else if (text[end].isLowSurrogate())
                --end;
        }
        pieces.append(text.mid(start, end - start));
        start = end;
    }
    return pieces;
}

void PlainTextView::setText(const QString &text, const QFont &font, const QColor &color)
{
    const bool restyle = font != m_font || color != m_color;
    m_text = text;
    m_font = font;
    m_color = color;
    m_pieces = cut(text);
    qsizetype keep = 0;
    // Only built views are compared, so just an unchanged prefix of pieces keeps its views.
    while (!restyle && keep < std::min(m_built, m_pieces.size()) && m_views[keep]->text() == m_pieces[keep])
        ++keep;
    while (m_views.size() > keep)
        delete m_views.takeLast();
    m_built = keep;
    buildSome();
}

void PlainTextView::buildSome()
{
    QElapsedTimer slice;
    slice.start();
    // The m_built == 0 term builds one piece whatever the clock says when starting from nothing.
    while (m_built < m_pieces.size() && (slice.elapsed() < sliceMs || m_built == 0)) {
        auto *view = new CodeTextView(this);
        view->resize(width(), view->height()); // lay out once, at the real width
        view->setPlain(m_pieces[m_built], m_font, m_color);
        m_views.append(view);
        ++m_built;
    }
    if (m_built < m_pieces.size())
        m_builder.start();
    else
        m_builder.stop();
    place();
    Q_EMIT heightChanged();
}

int PlainTextView::heightForWidth(int width) const
{
    int height = 0;
    for (CodeTextView *view : m_views)
        height += view->heightForWidth(width);
    return height;
}

QSize PlainTextView::sizeHint() const
{
    return {width(), heightForWidth(width())};
}

void PlainTextView::place()
{
    int y = 0;
    for (CodeTextView *view : std::as_const(m_views)) {
        const int h = view->heightForWidth(width());
        view->setGeometry(0, y, width(), h);
        view->show();
        y += h;
    }
}

void PlainTextView::resizeEvent(QResizeEvent *)
{
    place();
}
