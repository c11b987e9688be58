/*
 * Paints one chat message as a header with the author, followed by its text wrapped paragraph by
 * paragraph with QTextLayout. setParagraphs splits the shown text at line breaks and rebuilds only
 * the paragraphs from the first changed one on. heightForWidth and paintEvent lay paragraphs out
 * lazily through paragraphHeight, which caches a height per width. The view model's processing
 * flag decides the ellipsis of the newest empty answer, and a font change drops every cache.
 */
#include "ui/chat/PlainMessageRow.h"

#include "engine/ChatViewModel.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/MaterialShape.h"

#include <QEvent>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

namespace {

constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 8;
constexpr int headerSpacing = 4;
constexpr int headerPixelSize = 11;

}

// Layout asks for heights at more than one width (the scroll area also measures as if a scroll bar took
// room): each paragraph keeps its height per width, and its lines for the width it was last laid out at.
struct PlainMessageRow::Paragraph {
    QString text;
    QTextLayout layout;
    // -1 means not laid out yet; paintEvent compares it with the width it draws at before reusing
    // the layout.
    int laidWidth = -1;
    QHash<int, qreal> heights;
};

PlainMessageRow::PlainMessageRow(const Message &message, ChatViewModel &viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_message(message)
{
    setFont(DesignSystem::bodyFont());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setParagraphs(shownText());
    // The ellipsis of an answer that has not started goes when the answer ends.
    connect(&viewModel, &ChatViewModel::isProcessingChanged, this, [this] { setParagraphs(shownText()); });
}

PlainMessageRow::~PlainMessageRow() = default;

void PlainMessageRow::setMessage(const Message &message)
{
    if (message == m_message)
        return;
    // setParagraphs repaints only when the text changed, so a change of author alone needs its own
    // update for the header.
    const bool authorChanged = message.role != m_message.role || message.modelName != m_message.modelName;
    m_message = message;
    setParagraphs(shownText());
    if (authorChanged)
        update();
}

QString PlainMessageRow::authorText() const
{
    switch (m_message.role) {
    case MessageRole::User: return QStringLiteral("You");
    case MessageRole::System: return QStringLiteral("System");
    case MessageRole::Assistant: break;
    }
    return m_message.modelName.isEmpty() ? QStringLiteral("Assistant") : m_message.modelName;
}

QString PlainMessageRow::shownText() const
{
    // Only an empty assistant message that is the last one while processing waits; any other empty
    // message shows nothing.
    const bool waiting = m_message.role == MessageRole::Assistant && m_message.content.isEmpty()
        && m_viewModel.isProcessing() && !m_viewModel.messages().isEmpty()
        && m_viewModel.messages().constLast().id == m_message.id;
    return waiting ? QStringLiteral("…") : m_message.content;
}

void PlainMessageRow::setParagraphs(const QString &text)
{
    const QList<QStringView> parts = QStringView(text).split(QLatin1Char('\n'));
    std::size_t kept = 0;
    // Keeps the longest unchanged prefix: text "a\nb" growing to "a\nbc" keeps the first paragraph
    // and rebuilds only the second, so earlier layouts and heights survive.
    while (kept < m_paragraphs.size() && kept < std::size_t(parts.size()) && m_paragraphs[kept]->text == parts[kept])
        ++kept;
    if (kept == m_paragraphs.size() && kept == std::size_t(parts.size()))
        return;
    m_paragraphs.resize(kept);
    for (qsizetype i = qsizetype(kept); i < parts.size(); ++i) {
        auto paragraph = std::make_unique<Paragraph>();
        paragraph->text = parts[i].toString();
        m_paragraphs.push_back(std::move(paragraph));
    }
    updateGeometry();
    update();
}

void PlainMessageRow::layOut(Paragraph &paragraph, int textWidth) const
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout &layout = paragraph.layout;
    layout.setText(paragraph.text);
    layout.setFont(font());
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    qreal y = 0;
    // Each line takes the full text width and sits right under the previous one; y ends as the
    // paragraph's height.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(textWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    paragraph.laidWidth = textWidth;
    // A few widths are enough: the row's own and the scroll area's trial one.
    if (paragraph.heights.size() > 3)
        paragraph.heights.clear();
    // The font's line height is the least a paragraph takes, whatever height its lines gave.
    paragraph.heights.insert(textWidth, qMax(y, QFontMetricsF(font()).height()));
}

qreal PlainMessageRow::paragraphHeight(Paragraph &paragraph, int textWidth) const
{
    // A known width is answered from the cache without touching the layout, which may still hold
    // another width's lines.
    const auto known = paragraph.heights.constFind(textWidth);
    if (known != paragraph.heights.cend())
        return *known;
    layOut(paragraph, textWidth);
    return paragraph.heights.value(textWidth);
}

qreal PlainMessageRow::textHeight(int textWidth) const
{
    qreal height = 0;
    for (const auto &paragraph : m_paragraphs)
        height += paragraphHeight(*paragraph, textWidth);
    return height;
}

QFont PlainMessageRow::headerFont() const
{
    return DesignSystem::systemFont(headerPixelSize, QFont::DemiBold);
}

int PlainMessageRow::headerHeight() const
{
    return qCeil(QFontMetricsF(headerFont()).height());
}

int PlainMessageRow::heightForWidth(int width) const
{
    // At least 1, so a row narrower than its padding still lays out; e.g. width 300 leaves 280 for
    // the text.
    const int textWidth = qMax(1, width - 2 * horizontalPadding);
    return 2 * verticalPadding + headerHeight() + headerSpacing + qCeil(textHeight(textWidth));
}

QSize PlainMessageRow::sizeHint() const
{
    const int width = qMax(this->width(), 200);
    return QSize(width, heightForWidth(width));
}

QSize PlainMessageRow::minimumSizeHint() const
{
    return QSize(2 * horizontalPadding + 20, 2 * verticalPadding + headerHeight());
}

void PlainMessageRow::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_message.role == MessageRole::User) {
        const MaterialShape shape = MaterialShape::roundedRectangle(DesignSystem::value(DesignSystem::Radius::medium));
        painter.fillPath(shape.path(QRectF(rect())), DesignSystem::Colors::gray.opacity(0.1).resolve());
    }

    painter.setFont(headerFont());
    painter.setPen(DesignSystem::Colors::secondary.resolve());
    const QRect header(horizontalPadding, verticalPadding, width() - 2 * horizontalPadding, headerHeight());
    painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetrics(headerFont()).elidedText(authorText(), Qt::ElideRight, header.width()));

    const int textWidth = qMax(1, width() - 2 * horizontalPadding);
    const bool failed = m_message.error.has_value();
    painter.setPen((failed ? DesignSystem::Colors::error : DesignSystem::Colors::primary).resolve());
    // QRect::bottom() is top + height - 1, hence the +1; e.g. a 14-point header at 8 ends at 21,
    // and the text starts at 22 + 4 = 26.
    const QPointF origin(horizontalPadding, header.bottom() + 1 + headerSpacing);
    // The exposed rectangle is moved into text coordinates, so each paragraph can be tested
    // against it by its own top.
    const QRectF visible = QRectF(event->rect()).translated(-origin);
    qreal top = 0;
    for (const auto &paragraph : m_paragraphs) {
        // Paragraphs below the exposed area end the loop; ones above it are skipped but still add
        // their height.
        if (top > visible.bottom())
            break;
        const qreal height = paragraphHeight(*paragraph, textWidth);
        if (top + height >= visible.top()) {
            // A height may come from the cache while the layout holds lines of another width, so
            // it is laid out again before drawing.
            if (paragraph->laidWidth != textWidth)
                layOut(*paragraph, textWidth);
            paragraph->layout.draw(&painter, origin + QPointF(0, top));
        }
        top += height;
    }
}

void PlainMessageRow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        for (const auto &paragraph : m_paragraphs) {
            // Heights and lines depend on the font, so every cache is dropped and the next measure
            // lays out again.
            paragraph->laidWidth = -1;
            paragraph->heights.clear();
        }
        updateGeometry();
    }
    QWidget::changeEvent(event);
}
