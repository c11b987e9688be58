#include "ui/message/markdown/HighlightedCodeBlockContent.h"

#include "engine/TextChecks.h"
#include "ui/design/DesignSystem.h"
#include "ui/message/markdown/CodeTextView.h"
#include "ui/message/markdown/StandardHighlightedCode.h"

#include <QFontDatabase>
#include <QVBoxLayout>

HighlightedCodeBlockContent::HighlightedCodeBlockContent(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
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
            m_plain = new CodeTextView(false, this);
            layout()->addWidget(m_plain);
        }
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(12);
        if (m_plain->text() != code)
            m_plain->setPlain(code, font, DesignSystem::Colors::primary.resolve());
    } else {
        delete m_plain;
        m_plain = nullptr;
        if (!m_highlighted) {
            m_highlighted = new StandardHighlightedCode(this);
            layout()->addWidget(m_highlighted);
        }
        m_highlighted->setCode(code, language, dark);
    }
    updateGeometry();
}

QSize HighlightedCodeBlockContent::sizeHint() const
{
    const QWidget *child = m_plain ? static_cast<const QWidget *>(m_plain) : m_highlighted;
    return child ? child->sizeHint() : QSize();
}

QSize HighlightedCodeBlockContent::minimumSizeHint() const
{
    return sizeHint();
}
