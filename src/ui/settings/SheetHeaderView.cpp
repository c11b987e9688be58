/*
 * Lays out the sheet title and close button on one row, padded by contentPadding at the sides and
 * 12 px above and below. Both a click on the button and Escape are routed to closeRequested.
 */
#include "ui/settings/SheetHeaderView.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/IconButton.h"
#include "ui/settings/StyledLabel.h"
#include "ui/settings/TextStyle.h"

#include <QHBoxLayout>
#include <QShortcut>

SheetHeaderView::SheetHeaderView(const QString &title, int contentPadding, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_close(new IconButton(QStringLiteral("xmark.circle.fill"), 12))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(contentPadding, 12, contentPadding, 12);
    auto *heading = new StyledLabel(title, TextStyle::headline(), DesignSystem::Colors::primary);
    heading->setAccessibleName(title);
    layout->addWidget(heading);
    layout->addStretch();
    layout->addWidget(m_close);
    m_close->setAccessibleName(QStringLiteral("Close"));

    connect(m_close, &QAbstractButton::clicked, this, &SheetHeaderView::closeRequested);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // With a window context, Escape fires wherever focus is in the header's window, not only on
    // the header. Being parented to this, the shortcut goes away with the header.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &SheetHeaderView::closeRequested);
}
