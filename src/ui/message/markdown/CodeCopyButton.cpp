#include "ui/message/markdown/CodeCopyButton.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/SystemImage.h"

#include <QPainter>

CodeCopyButton::CodeCopyButton(QWidget *parent)
    : QToolButton(parent)
{
    setFixedSize(16, 16);
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    updateLabels();
}

void CodeCopyButton::setShowCopied(bool copied)
{
    m_showCopied = copied;
    updateLabels();
    update();
}

void CodeCopyButton::setShown(bool shown)
{
    m_shown = shown;
    update();
}

void CodeCopyButton::setDark(bool dark)
{
    m_dark = dark;
    update();
}

void CodeCopyButton::updateLabels()
{
    const QString label = m_showCopied ? QStringLiteral("Copied to clipboard") : QStringLiteral("Copy code");
    setToolTip(label);
    setAccessibleName(label);
}

void CodeCopyButton::paintEvent(QPaintEvent *)
{
    if (!m_shown && !m_showCopied)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_showCopied) {
        p.setPen(Qt::NoPen);
        p.setBrush(DesignSystem::Colors::confirmation.opacity(0.1).resolve());
        p.drawEllipse(r);
    }
    const QColor color = m_showCopied ? DesignSystem::Colors::confirmation.resolve()
                         : m_hovered  ? DesignSystem::Colors::primary.resolve()
                                      : DesignSystem::Colors::secondary.resolve();
    p.setOpacity(0.7);
    SystemImage::paint(p, r, m_showCopied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), 10, color);
}

void CodeCopyButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QToolButton::enterEvent(event);
}

void CodeCopyButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QToolButton::leaveEvent(event);
}
