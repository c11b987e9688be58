#include "ui/message/markdown/CodeTextView.h"

#include "ui/message/markdown/SafeTextDocument.h"

#include <QWheelEvent>

#include <cmath>
#include <memory>

CodeTextView::CodeTextView(QWidget *parent)
    : QTextEdit(parent)
{
    setDocument(new SafeTextDocument(this));
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // It takes the keyboard (to select and copy): screen readers hear what it holds.
    setAccessibleName(QStringLiteral("Message text"));
    setContextMenuPolicy(Qt::DefaultContextMenu);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    document()->setDocumentMargin(0);
    // Like a terminal: breaking anywhere keeps huge unbroken lines cheap to lay out.
    setWordWrapMode(QTextOption::WrapAnywhere);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

namespace {

// A carriage return alone ends a line without starting a paragraph of the document: a text whose lines end
// only in carriage returns (a hostile table's rows) would be thousands of paragraphs, each laid out on its
// own, where one paragraph with line separators costs a fraction.
QString withLineSeparators(const QString &text)
{
    QString shown = text;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i] == u'\r' && (i + 1 == shown.size() || shown[i + 1] != u'\n'))
            shown[i] = QChar::LineSeparator;
    }
    return shown;
}

}

void CodeTextView::setPlain(const QString &text, const QFont &font, const QColor &color)
{
    m_text = text;
    document()->setDefaultFont(font);
    QPalette p = palette();
    p.setColor(QPalette::Text, color);
    setPalette(p);
    document()->setPlainText(text.contains(u'\r') ? withLineSeparators(text) : text);
    m_heights.clear();
    updateGeometry();
}

QSize CodeTextView::sizeHint() const
{
    return {width(), heightForWidth(width())};
}

QSize CodeTextView::minimumSizeHint() const
{
    return {0, 0};
}

bool CodeTextView::hasHeightForWidth() const
{
    return true;
}

int CodeTextView::heightForWidth(int width) const
{
    return m_heights.value(width, [this](int w) { return measure(w); });
}

int CodeTextView::measure(int width) const
{
    if (document()->textWidth() == width || width == this->width()) {
        if (document()->textWidth() != width)
            document()->setTextWidth(width);
        return int(std::ceil(document()->size().height()));
    }
    // The layout stays at the view's own width; another width is laid out on a copy (the text holds no
    // images, so the copy has nothing to load).
    std::unique_ptr<QTextDocument> copy(document()->clone());
    copy->setTextWidth(width);
    return int(std::ceil(copy->size().height()));
}

void CodeTextView::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}

void CodeTextView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    if (document()->textWidth() == width())
        m_heights.store(width(), int(std::ceil(document()->size().height())));
    if (height() != heightForWidth(width()))
        updateGeometry();
}
