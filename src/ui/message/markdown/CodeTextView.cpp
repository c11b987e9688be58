#include "ui/message/markdown/CodeTextView.h"

#include "ui/message/markdown/SafeTextDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextCursor>
#include <QWheelEvent>

#include <cmath>

CodeTextView::CodeTextView(bool wrap, QWidget *parent)
    : QTextEdit(parent), m_wrap(wrap)
{
    setDocument(new SafeTextDocument(this));
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    document()->setDocumentMargin(wrap ? 0 : 8);
    // Like a terminal: breaking anywhere keeps huge unbroken lines cheap to lay out.
    setWordWrapMode(QTextOption::WrapAnywhere);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CodeTextView::setPlain(const QString &text, const QFont &font, const QColor &color)
{
    m_text = text;
    m_highlighted = false;
    document()->setDefaultFont(font);
    QPalette p = palette();
    p.setColor(QPalette::Text, color);
    setPalette(p);
    document()->setPlainText(text);
    contentChanged();
}

void CodeTextView::setHighlighted(const HighlightedCode &code)
{
    m_text = code.text;
    m_highlighted = true;
    document()->clear();
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    int covered = 0;
    for (const auto &range : code.formats) {
        if (range.start > covered)
            cursor.insertText(code.text.mid(covered, range.start - covered));
        cursor.insertText(code.text.mid(range.start, range.length), range.format);
        covered = range.start + range.length;
    }
    if (covered < code.text.size())
        cursor.insertText(code.text.mid(covered));
    cursor.endEditBlock();
    contentChanged();
}

QSizeF CodeTextView::contentSize() const
{
    // Setting the width lays the whole document out again, even when it does not change.
    if (!m_wrap && document()->textWidth() != -1)
        document()->setTextWidth(-1);
    return document()->size();
}

void CodeTextView::contentChanged()
{
    if (!m_wrap) {
        const QSizeF size = contentSize();
        setMinimumWidth(int(std::ceil(size.width())));
        setFixedHeight(int(std::ceil(size.height())));
    }
    updateGeometry();
}

QSize CodeTextView::sizeHint() const
{
    if (m_wrap)
        return {width(), heightForWidth(width())};
    const QSizeF size = contentSize();
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

QSize CodeTextView::minimumSizeHint() const
{
    return m_wrap ? QSize(0, 0) : sizeHint();
}

bool CodeTextView::hasHeightForWidth() const
{
    return m_wrap;
}

int CodeTextView::heightForWidth(int width) const
{
    if (!m_wrap)
        return sizeHint().height();
    if (document()->textWidth() != width)
        document()->setTextWidth(width);
    return int(std::ceil(document()->size().height()));
}

void CodeTextView::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}

void CodeTextView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    if (m_wrap && height() != heightForWidth(width()))
        updateGeometry();
}
