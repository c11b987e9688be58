/*
 * Shows a code block through one of two children, chosen by length: code over the threshold goes
 * to a plain CodeTextPane, shorter code to a StandardHighlightedCode. setCode deletes the child
 * that no longer fits and creates the other one on demand, so after each call only one exists.
 * Sizing, resizing and textPane() follow whichever child exists. Its size hint is that child's
 * hint, and layout requests from the child are passed up so the block around it resizes.
 */
#include "ui/message/markdown/HighlightedCodeBlockContent.h"

#include "engine/TextChecks.h"
#include "ui/design/DesignSystem.h"
#include "ui/highlight/HighlighterManager.h"
#include "ui/message/markdown/CodeTextPane.h"
#include "ui/message/markdown/StandardHighlightedCode.h"

#include <QEvent>

HighlightedCodeBlockContent::HighlightedCodeBlockContent(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool HighlightedCodeBlockContent::isLarge(const QString &code, int threshold)
{
    return TextChecks::hasMoreCharactersThan(code, threshold);
}

void HighlightedCodeBlockContent::setCode(const QString &code, const QString &language, bool dark)
{
    if (isLarge(code)) {
        delete m_highlighted;
        m_highlighted = nullptr;
        if (!m_plain) {
            // A new child is sized to this widget at once; it is shown here only when this widget
            // is already visible, otherwise it appears when its parent is shown.
            m_plain = new CodeTextPane(this);
            m_plain->setGeometry(rect());
            if (isVisible())
                m_plain->show();
        }
        m_plain->setLanguage(language);
        // The language is always updated, but the text is reset only when it differs, which spares
        // laying out long code again when the same text arrives.
        if (m_plain->text() != code)
            m_plain->setPlain(code, HighlighterManager::codeFont(), DesignSystem::Colors::primary.resolve());
    } else {
        delete m_plain;
        m_plain = nullptr;
        if (!m_highlighted) {
            m_highlighted = new StandardHighlightedCode(this);
            m_highlighted->setGeometry(rect());
            if (isVisible())
                m_highlighted->show();
        }
        // Unlike the plain pane, the highlighted child is always given the code.
        m_highlighted->setCode(code, language, dark);
    }
    // Either branch may change the child or its height, so the enclosing layout must ask for the
    // size again.
    updateGeometry();
}

QWidget *HighlightedCodeBlockContent::shownChild() const
{
    return m_plain ? static_cast<QWidget *>(m_plain) : m_highlighted;
}

CodeTextPane *HighlightedCodeBlockContent::textPane() const
{
    // Null before the first setCode; otherwise the highlighted view's inner pane, or the plain
    // pane itself.
    return m_plain ? m_plain : m_highlighted ? m_highlighted->textView() : nullptr;
}

QSize HighlightedCodeBlockContent::sizeHint() const
{
    const QWidget *child = shownChild();
    return child ? child->sizeHint() : QSize();
}

QSize HighlightedCodeBlockContent::minimumSizeHint() const
{
    // The minimum equals the hint, so the block is never squeezed below the code's height.
    return sizeHint();
}

bool HighlightedCodeBlockContent::event(QEvent *event)
{
    // The code changed its size: the block around it follows.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

void HighlightedCodeBlockContent::resizeEvent(QResizeEvent *)
{
    // The shown child always fills this widget; before the first setCode there is no child to
    // resize.
    if (QWidget *child = shownChild())
        child->setGeometry(rect());
}
