/*
 * Builds a vertical stack whose first item is a caption row: a 10-point symbol and the label in
 * the callout style, pushed left by a stretch. addContent appends content widgets below it in call
 * order, with the xs spacing between every item.
 */
#include "ui/settings/FormField.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/SystemImage.h"
#include "ui/settings/StyledLabel.h"
#include "ui/settings/TextStyle.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

FormField::FormField(const QString &label, const QString &systemImage, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_layout(new QVBoxLayout(this))
{
    // No margins of its own, so the caption and rows reach the field's edges.
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(int(DesignSystem::Spacing::xs));
    auto *caption = new QHBoxLayout;
    caption->setSpacing(int(DesignSystem::Spacing::xs));
    caption->addWidget(new SystemImage(systemImage, 10, DesignSystem::Colors::secondary, 0.7, this));
    auto *text = new StyledLabel(label, TextStyle::callout(), DesignSystem::Colors::secondary, this);
    caption->addWidget(text);
    caption->addStretch();
    m_layout->addLayout(caption);
}

void FormField::addContent(QWidget *content)
{
    m_layout->addWidget(content);
}
