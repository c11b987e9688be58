#include "ui/message/markdown/CodeTextPane.h"

#include "ui/design/Clipboard.h"
#include "ui/design/MenuOpener.h"
#include "ui/message/markdown/CodeBlockView.h"
#include "ui/message/markdown/CodeTextPaneAccessible.h"
#include "ui/message/markdown/SafeTextDocument.h"
#include "ui/message/markdown/SidewaysScroller.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    if (className != QLatin1String(CodeTextPane::staticMetaObject.className()) || !object->isWidgetType())
        return nullptr;
    return new CodeTextPaneAccessible(static_cast<CodeTextPane *>(object));
}

// Caret keys and what they do to the cursor; with the selecting variant the anchor stays.
struct CaretKey {
    QKeySequence::StandardKey move;
    QKeySequence::StandardKey select;
    QTextCursor::MoveOperation operation;
};

constexpr CaretKey caretKeys[] = {
    {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, QTextCursor::NextCharacter},
    {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, QTextCursor::PreviousCharacter},
    {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, QTextCursor::NextWord},
    {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, QTextCursor::PreviousWord},
    {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, QTextCursor::Down},
    {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, QTextCursor::Up},
    {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, QTextCursor::StartOfLine},
    {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, QTextCursor::EndOfLine},
    {QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock, QTextCursor::StartOfBlock},
    {QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock, QTextCursor::EndOfBlock},
    {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, QTextCursor::Start},
    {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, QTextCursor::End},
};

} // namespace

CodeTextPane::CodeTextPane(QWidget *parent)
    : QWidget(parent), m_document(new SafeTextDocument(this)), m_cursor(m_document)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    m_document->setUndoRedoEnabled(false);
    m_document->setDocumentMargin(margin);
    QTextOption option = m_document->defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    m_document->setDefaultTextOption(option);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString CodeTextPane::accessibleLabel() const
{
    return m_language.isEmpty() ? QStringLiteral("Code") : QStringLiteral("Code, %1").arg(m_language);
}

QColor CodeTextPane::colourAt(int offset) const
{
    QBrush brush;
    if (!m_overlay.isEmpty()) {
        brush = m_overlay.brushAt(offset);
    } else {
        const QTextBlock block = m_document->findBlock(offset);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().contains(offset))
                brush = it.fragment().charFormat().foreground();
        }
    }
    return brush.style() == Qt::NoBrush ? palette().color(QPalette::Text) : brush.color();
}

void CodeTextPane::setPlain(const QString &text, const QFont &font, const QColor &color)
{
    m_highlighted = false;
    m_overlay.clear();
    if (palette().color(QPalette::Text) != color) {
        QPalette p = palette();
        p.setColor(QPalette::Text, color);
        setPalette(p);
    }
    fillPlain(text, font);
    update(); // the same text may have had colours
}

void CodeTextPane::fillPlain(const QString &text, const QFont &font)
{
    // Streamed code comes here on every change: the font is set only when it changes.
    const bool sameFont = m_document->defaultFont() == font;
    if (!sameFont)
        m_document->setDefaultFont(font);
    if (m_documentPlain && sameFont && m_text == text && !m_document->isEmpty())
        return;
    // Code that grew at its end keeps the lines it had: only the new ones are laid out. A carriage return
    // at the end could pair with a line feed that follows and become one line break.
    if (m_documentPlain && sameFont && !m_text.isEmpty() && text.startsWith(m_text) && !m_text.endsWith(u'\r')) {
        QTextCursor end(m_document);
        end.movePosition(QTextCursor::End);
        edit(end, [added = QStringView(text).mid(m_text.size())](QTextCursor &cursor) { cursor.insertText(added.toString()); },
             selection());
    } else {
        rebuild([&text](QTextCursor &cursor) { cursor.insertText(text); });
    }
    m_documentPlain = true;
    m_text = text;
}

void CodeTextPane::setHighlighted(const HighlightedCode &code)
{
    m_highlighted = true;
    m_overlay.clear();
    // A carriage return and line feed are one line break in the document: offsets would no longer match.
    const std::optional<QFont> shape =
        code.text.contains(u'\r') ? std::nullopt : CodeColourOverlay::plainShape(code, m_document->defaultFont());
    // The plain text laid out takes its colours when painted: bold or italic stretches, shaped on their own,
    // are drawn in their place when they take as much room as the plain text.
    if (shape && !CodeColourOverlay::styledNeedLine(code, *shape)) {
        fillPlain(code.text, *shape);
        if (m_overlay.take(code.formats, *m_document, m_text, *shape)) {
            update();
            return;
        }
    }
    // Colours that change the letters' widths are laid out with them.
    rebuild([&code](QTextCursor &cursor) {
        // Text between the ranges is plain, not in the format inserted before it.
        int covered = 0;
        for (const auto &range : code.formats) {
            if (range.start > covered)
                cursor.insertText(code.text.mid(covered, range.start - covered), {});
            cursor.insertText(code.text.mid(range.start, range.length), range.format);
            covered = range.start + range.length;
        }
        if (covered < code.text.size())
            cursor.insertText(code.text.mid(covered), {});
    });
    m_documentPlain = false;
    m_text = code.text;
}

void CodeTextPane::rebuild(const std::function<void(QTextCursor &)> &fill)
{
    const QPair<int, int> kept = selection();
    // A pane made just now (a block made again as it is scrolled back to) has nothing to clear: clearing
    // resets the whole document, about a tenth of what filling and laying out a block costs.
    if (!m_document->isEmpty())
        m_document->clear();
    edit(QTextCursor(m_document), fill, kept);
}

void CodeTextPane::edit(QTextCursor cursor, const std::function<void(QTextCursor &)> &fill, QPair<int, int> kept)
{
    const QTextBlock from = cursor.block();
    cursor.beginEditBlock();
    fill(cursor);
    // Lines keep their shaped glyphs: otherwise every paint shapes the text again, and text shaping is
    // most of what drawing code costs.
    for (QTextBlock block = from; block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
    cursor.endEditBlock();
    // The layout of a document without a width never wraps: its size is the code's own.
    const QSizeF size = m_document->size();
    m_size = QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
    m_cursor = QTextCursor(m_document);
    placeCursor(kept.first, kept.second);
    updateGeometry();
    update();
}

void CodeTextPane::setSelection(int anchor, int position)
{
    placeCursor(anchor, position);
    caretMoved();
}

void CodeTextPane::placeCursor(int anchor, int position)
{
    const int end = m_document->characterCount() - 1;
    m_cursor.setPosition(std::clamp(anchor, 0, end));
    m_cursor.setPosition(std::clamp(position, 0, end), QTextCursor::KeepAnchor);
}

void CodeTextPane::selectAll()
{
    m_cursor.select(QTextCursor::Document);
    selectionChanged();
}

QString CodeTextPane::selectedText() const
{
    // A fragment's plain text has line breaks and plain spaces where the cursor's own text has separators.
    return m_cursor.selection().toPlainText();
}

void CodeTextPane::copy() const
{
    if (m_cursor.hasSelection())
        Clipboard::copyText(selectedText());
}

void CodeTextPane::selectionChanged()
{
    // Like other X11 applications, a selection made is offered as the primary selection.
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (m_cursor.hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
    caretMoved();
}

void CodeTextPane::caretMoved()
{
    update();
    if (!QAccessible::isActive())
        return;
    QAccessibleTextCursorEvent caret(this, m_cursor.position());
    QAccessible::updateAccessibility(&caret);
    QAccessibleTextSelectionEvent selection(this, m_cursor.selectionStart(), m_cursor.selectionEnd());
    QAccessible::updateAccessibility(&selection);
}

QSize CodeTextPane::sizeHint() const
{
    return m_size;
}

QSize CodeTextPane::minimumSizeHint() const
{
    return m_size;
}

int CodeTextPane::offsetAt(const QPointF &point) const
{
    const int position = m_document->documentLayout()->hitTest(point, Qt::FuzzyHit);
    return position < 0 ? m_document->characterCount() - 1 : position;
}

QRect CodeTextPane::characterRect(int offset) const
{
    const QTextBlock block = m_document->findBlock(std::clamp(offset, 0, m_document->characterCount() - 1));
    const QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return {};
    const int inBlock = offset - block.position();
    const QTextLine line = layout->lineForTextPosition(inBlock);
    if (!line.isValid())
        return {};
    const QPointF origin = m_document->documentLayout()->blockBoundingRect(block).topLeft();
    return QRectF(origin.x() + line.cursorToX(inBlock), origin.y() + line.y(), 1, line.height()).toAlignedRect();
}

void CodeTextPane::reveal(int start, int end)
{
    SidewaysScroller::reveal(this, characterRect(start) | characterRect(end));
}

void CodeTextPane::revealCaret()
{
    reveal(m_cursor.position(), m_cursor.position());
}

void CodeTextPane::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setClipRect(event->rect());
    if (!m_overlay.isEmpty()) {
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        const CodeColourOverlay::Selection selection{m_cursor.selectionStart(), m_cursor.selectionEnd(),
                                                     hasFocus() ? m_cursor.position() : -1, group};
        return m_overlay.paint(p, *m_document, m_text, event->rect(), palette(), selection);
    }
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = event->rect();
    context.palette = palette();
    if (hasFocus())
        context.cursorPosition = m_cursor.position();
    if (m_cursor.hasSelection()) {
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = m_cursor;
        selection.format.setBackground(palette().brush(group, QPalette::Highlight));
        selection.format.setForeground(palette().brush(group, QPalette::HighlightedText));
        context.selections.append(selection);
    }
    m_document->documentLayout()->draw(&p, context);
}

void CodeTextPane::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const int position = offsetAt(event->position());
    const bool tripleClick = m_lastDoubleClick >= 0
                             && qint64(event->timestamp()) - m_lastDoubleClick < QApplication::doubleClickInterval()
                             && (event->position() - m_doubleClickAt).manhattanLength() < QApplication::startDragDistance();
    m_lastDoubleClick = -1;
    if (tripleClick) {
        // The whole line with its line break, as text editors select it.
        m_cursor.setPosition(position);
        m_cursor.movePosition(QTextCursor::StartOfBlock);
        m_cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        m_cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        selectionChanged();
        return;
    }
    m_cursor.setPosition(position, event->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    m_dragging = true;
    caretMoved();
}

void CodeTextPane::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    m_cursor.setPosition(offsetAt(event->position()), QTextCursor::KeepAnchor);
    // Dragging past the visible edge brings the code along.
    SidewaysScroller::reveal(this, QRect(event->position().toPoint(), QSize(1, 1)));
    caretMoved();
}

void CodeTextPane::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return QWidget::mouseReleaseEvent(event);
    m_dragging = false;
    selectionChanged();
}

void CodeTextPane::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    m_cursor.setPosition(offsetAt(event->position()));
    m_cursor.select(QTextCursor::WordUnderCursor);
    m_dragging = false;
    m_lastDoubleClick = qint64(event->timestamp());
    m_doubleClickAt = event->position();
    selectionChanged();
}

void CodeTextPane::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    for (const CaretKey &key : caretKeys) {
        const bool select = event == key.select;
        if (!select && event != key.move)
            continue;
        m_cursor.movePosition(key.operation, select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
        revealCaret();
        if (select)
            selectionChanged();
        else
            caretMoved();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CodeTextPane::contextMenuEvent(QContextMenuEvent *event)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copyAction = menu->addAction(QStringLiteral("Copy"), this, &CodeTextPane::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(m_cursor.hasSelection());
    menu->addAction(QStringLiteral("Select All"), this, &CodeTextPane::selectAll)->setShortcut(QKeySequence::SelectAll);
    MenuOpener::popup(menu, event->globalPos(), MenuOpener::openedBy(event));
}

void CodeTextPane::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
    focusChangedInBlock();
}

void CodeTextPane::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
    focusChangedInBlock();
}

void CodeTextPane::focusChangedInBlock()
{
    // The block around draws the outline that shows the keyboard is here.
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto *block = qobject_cast<CodeBlockView *>(ancestor)) {
            block->codeFocusChanged();
            return;
        }
    }
}

void CodeTextPane::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}
