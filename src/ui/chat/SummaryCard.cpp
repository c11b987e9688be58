/*
 * A rounded, clickable card that subclasses fill with label and value rows, added through addRow
 * to a padded vertical column. Its fill and border are worked out at each paint from two cached
 * settings flags, the application's appearance and a hover fade. The flags are read at
 * construction and read again on the opacity-settings notification, while an appearance change
 * only asks for a repaint. A left press followed by a left release inside the card emits
 * clicked().
 */
#include "ui/chat/SummaryCard.h"

#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "ui/design/Appearance.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/ElidedLabel.h"
#include "ui/design/HoverFade.h"
#include "ui/design/Material.h"
#include "ui/design/RoundedBox.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

SummaryCard::SummaryCard(QWidget *parent)
    : QWidget(parent)
    , m_hover(new HoverFade(this, 200))
    , m_content(new QVBoxLayout(this))
    , m_disableFrostedGlass(Materials::frostedGlassDisabled())
    , m_translucent(Materials::translucent())
{
    setFont(DesignSystem::bodyFont());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_content->setContentsMargins(padding, padding, padding, padding);
    m_content->setSpacing(DesignSystem::value(DesignSystem::Spacing::small));
    // qOverload picks the argument-less update() slot because QWidget::update is overloaded; the
    // colours are resolved at paint time, so a repaint is all that is needed.
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
    NotificationCenter::defaultCenter().addObserver(this, NotificationName::opacitySettingsChanged,
                                                    [this](const Notification &) {
                                                        m_disableFrostedGlass = Materials::frostedGlassDisabled();
                                                        m_translucent = Materials::translucent();
                                                        update();
                                                    });
}

bool SummaryCard::isHovered() const
{
    return m_hover->isHovered();
}

QColor SummaryCard::fillColor() const
{
    // With frosted glass on, the fill is the ultra-thin material and does not follow the hover;
    // only the border does.
    if (!m_disableFrostedGlass)
        return Materials::fill(Material::ultraThin, m_translucent);
    // Otherwise a tint is used, black over a dark appearance and white over a light one, with its
    // alpha taken from the hover fade's mix of the two given values.
    if (Appearance::shared().isDark())
        return QColor::fromRgbF(0, 0, 0, float(m_hover->mix(0.3, 0.4)));
    return QColor::fromRgbF(1, 1, 1, float(m_hover->mix(0.8, 0.9)));
}

QColor SummaryCard::borderColor() const
{
    return DesignSystem::Colors::secondary.opacity(m_hover->mix(0.2, 0.4)).resolve();
}

QWidget *SummaryCard::addRow(const QString &label, ElidedLabel *&value)
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *title = new ElidedLabel(DesignSystem::Colors::secondary, row);
    title->setText(label);
    // Every row made here gets the same title width, so the values of all rows line up.
    title->setFixedWidth(labelWidth);
    value = new ElidedLabel(DesignSystem::Colors::primary, row);
    QFont medium = font();
    medium.setWeight(QFont::Medium);
    value->setFont(medium);
    layout->addWidget(title);
    // Stretch 1 gives the value all the width left after the fixed-width title.
    layout->addWidget(value, 1);
    m_content->addWidget(row);
    return row;
}

void SummaryCard::paintEvent(QPaintEvent *)
{
    // From corner images and plain fills: an antialiased outline as tall as the card is handed to Qt's
    // raster threads and waited for, in the window's first frame.
    QPainter painter(this);
    RoundedBox::paint(painter, rect(), cornerRadius, fillColor(), borderColor());
}

void SummaryCard::mousePressEvent(QMouseEvent *event)
{
    // Any press resets the state, so a right press after a left one cancels the pending click.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void SummaryCard::mouseReleaseEvent(QMouseEvent *event)
{
    // A left release outside the card, for example after dragging off it, is not a click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        Q_EMIT clicked();
}
