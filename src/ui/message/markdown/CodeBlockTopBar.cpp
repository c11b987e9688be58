#include "ui/message/markdown/CodeBlockTopBar.h"

#include "ui/design/Clipboard.h"
#include "ui/design/DesignSystem.h"
#include "ui/message/markdown/CodeCopyButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

CodeBlockTopBar::CodeBlockTopBar(QWidget *parent)
    : QWidget(parent), m_languageLabel(new QLabel(this)), m_copyButton(new CodeCopyButton(this))
{
    setFixedHeight(16 + 2 * 2);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->addWidget(m_languageLabel);
    layout->addStretch(1);
    layout->addWidget(m_copyButton);
    m_languageLabel->setFont(DesignSystem::systemFont(12));
    m_languageLabel->setTextFormat(Qt::PlainText);
    connect(m_copyButton, &QToolButton::clicked, this, &CodeBlockTopBar::copy);
    setDark(false);
}

void CodeBlockTopBar::setLanguage(const QString &language)
{
    m_language = language;
    m_languageLabel->setText(language);
    m_languageLabel->setVisible(!language.isEmpty());
}

void CodeBlockTopBar::setDark(bool dark)
{
    m_dark = dark;
    QPalette p = m_languageLabel->palette();
    p.setColor(QPalette::WindowText, DesignSystem::Colors::secondary.resolve());
    m_languageLabel->setPalette(p);
    m_copyButton->setDark(dark);
    update();
}

void CodeBlockTopBar::copy()
{
    Clipboard::copyText(m_codeText);
    m_copyButton->setShowCopied(true);
    // Each click schedules its own reset; an earlier one is not cancelled.
    DesignSystem::after(DesignSystem::Duration::notification, m_copyButton,
                        [button = m_copyButton] { button->setShowCopied(false); });
}

void CodeBlockTopBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const qreal radius = 5;
    QPainterPath path;
    path.moveTo(r.bottomLeft());
    path.lineTo(r.left(), r.top() + radius);
    path.quadTo(r.topLeft(), QPointF(r.left() + radius, r.top()));
    path.lineTo(r.right() - radius, r.top());
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + radius));
    path.lineTo(r.bottomRight());
    path.closeSubpath();
    p.fillPath(path, m_dark ? QColor(0, 0, 0, 77) : QColor(128, 128, 128, 26));
}

void CodeBlockTopBar::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    m_copyButton->setShown(true);
    QWidget::enterEvent(event);
}

void CodeBlockTopBar::leaveEvent(QEvent *event)
{
    m_hovered = false;
    m_copyButton->setShown(false);
    QWidget::leaveEvent(event);
}
