/*
 * Builds and places the popover a persona chip opens. The constructor lays out a header row
 * (symbol, wrapped name, settings button), a divider, and the prompt in a scroll area whose height
 * fits the text up to maxPromptHeight; without a persona it stays an empty fixed-width frame.
 * showFor creates the popover, sizes it and positions it against the anchor on screen. An event
 * filter on the prompt label turns arrow and page keys into scroll steps, and the settings button
 * posts an openSettings notification.
 */
#include "ui/message/PersonaPromptPopover.h"

#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/FocusRing.h"
#include "ui/design/MessageIconButton.h"
#include "ui/design/SystemImage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace DesignSystem;

namespace {

QLabel *plainLabel(const QString &text, const QFont &font, const DesignColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Plain text format shows names and prompts literally, so markup inside them is never
    // interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    QPalette palette = label->palette();
    // The design color is resolved against the label's own palette and set as its text color.
    palette.setColor(QPalette::WindowText, color.resolve(palette));
    label->setPalette(palette);
    return label;
}

// The edit button is handed back through editButton so the constructor can place it in the tab
// order after the prompt.
QWidget *header(const Persona &persona, QWidget *parent, QWidget **editButton)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SystemImage(QStringLiteral("person.crop.circle.fill"), 16, Colors::secondary, 1.0, row));
    auto *name = plainLabel(persona.name, systemFont(13, QFont::DemiBold), Colors::primary, row);
    name->setWordWrap(true);
    layout->addWidget(name, 1);
    auto *edit = new MessageIconButton(row);
    edit->setFixedSize(20, 20);
    edit->setSymbol(QStringLiteral("gearshape.fill"));
    edit->setSymbolSize(14);
    edit->setSymbolOpacity(1.0);
    edit->setColors(Colors::secondary, Colors::secondary);
    edit->setLabel(QStringLiteral("Edit Persona"));
    edit->setReveal(1);
    // The row is the connection's context, so the connection ends when the row is destroyed.
    QObject::connect(edit, &QAbstractButton::clicked, row, &PersonaPromptPopover::openPersonaSettings);
    layout->addWidget(edit);
    *editButton = edit;
    return row;
}

}

PersonaPromptPopover::PersonaPromptPopover(const std::optional<Persona> &persona, QWidget *anchor)
    : Popover(anchor)
{
    setFixedWidth(popoverWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(int(value(Spacing::medium)));
    // Without a persona nothing else is built and m_prompt, m_edit and m_scroll stay null.
    if (!persona)
        return;
    setAccessibleName(persona->name);
    layout->addWidget(header(*persona, this, &m_edit));
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(divider);

    auto *section = new QVBoxLayout;
    section->setSpacing(int(value(Spacing::small)));
    QFont caption = systemFont(10);
    caption.setCapitalization(QFont::AllUppercase);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    section->addWidget(plainLabel(QStringLiteral("System Prompt"), caption, Colors::secondary, this));
    // An empty prompt shows a placeholder sentence in the secondary color instead of blank space.
    const bool empty = persona->prompt.isEmpty();
    m_prompt = plainLabel(empty ? QStringLiteral("No system prompt configured") : persona->prompt, bodyFont(),
                          empty ? Colors::secondary : Colors::primary, this);
    m_prompt->setWordWrap(true);
    m_prompt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_prompt->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Tab reaches the prompt, not only a click, and a ring shows that it has the keyboard.
    m_prompt->setFocusPolicy(Qt::StrongFocus);
    // The filter sees the label's keys before the label does; see eventFilter.
    m_prompt->installEventFilter(this);
    FocusRing::install(m_prompt);
    // Room between the text and the ring.
    m_prompt->setContentsMargins(3, 2, 3, 2);
    auto *scroll = new QScrollArea(this);
    m_scroll = scroll;
    // The prompt is the stop that Tab finds; it scrolls the area.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_prompt);
    scroll->viewport()->setAutoFillBackground(false);
    m_prompt->setAutoFillBackground(false);
    // The popover's 300 width minus the 8-pixel margins on both sides leaves 284 for the prompt. A
    // prompt needing 80 pixels at that width gets an 80-pixel area; one needing 500 gets 200 and
    // scrolls.
    const int inner = popoverWidth - 16;
    scroll->setFixedHeight(std::min(m_prompt->heightForWidth(inner), maxPromptHeight));
    section->addWidget(scroll);
    layout->addLayout(section);
    // The prompt first, then the edit button.
    setTabOrder(m_prompt, m_edit);
    // The prompt takes the keyboard as soon as the popover is built.
    m_prompt->setFocus(Qt::PopupFocusReason);
}

PersonaPromptPopover *PersonaPromptPopover::showFor(QWidget *anchor, const Persona &persona)
{
    auto *popover = new PersonaPromptPopover(persona, anchor);
    // adjustSize first so width and height below are the final ones used for placing.
    popover->adjustSize();
    // The chip's rectangle in global coordinates, matching the screen geometry.
    const QRect chip(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    // Without a screen, a large fallback rectangle stands in for the available area.
    const QRect screen = anchor->screen() ? anchor->screen()->availableGeometry() : QRect(0, 0, 10000, 10000);
    // Centred on the chip, then clamped into the screen; the max keeps the upper bound from
    // falling below the lower one when the popover is wider than the screen, which std::clamp
    // requires. For a screen whose right edge is 1439 and a chip centred at 1400, 1400 - 150 =
    // 1250 is clamped to 1439 - 300 = 1139.
    const int x = std::clamp(chip.center().x() - popover->width() / 2, screen.left(),
                             std::max(screen.left(), screen.right() - popover->width()));
    // Four pixels above the chip; when that would cross the screen's top, the popover goes four
    // pixels below the chip instead.
    const int above = chip.top() - popover->height() - 4;
    popover->move(x, above >= screen.top() ? above : chip.bottom() + 4);
    popover->show();
    return popover;
}

void PersonaPromptPopover::openPersonaSettings()
{
    NotificationCenter::defaultCenter().post(NotificationName::openSettings, QVariant(),
                                             {{QStringLiteral("tab"), QStringLiteral("Personas")}});
}

bool PersonaPromptPopover::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on the prompt label are handled here; everything else goes to Popover's
    // filter.
    if (watched == m_prompt && event->type() == QEvent::KeyPress) {
        // Up, Down and the page keys scroll a prompt taller than its area.
        const auto *key = static_cast<QKeyEvent *>(event);
        QScrollBar *bar = m_scroll->verticalScrollBar();
        // Keys with any modifier reach the label unchanged, for its keyboard selection.
        if (key->modifiers() == Qt::NoModifier) {
            switch (key->key()) {
            case Qt::Key_Up:
                bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
                // Returning true consumes the key, so the label does not also handle it.
                return true;
            case Qt::Key_Down:
                bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
                return true;
            case Qt::Key_PageUp:
                bar->triggerAction(QAbstractSlider::SliderPageStepSub);
                return true;
            case Qt::Key_PageDown:
                bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
                return true;
            default:
                break;
            }
        }
    }
    return Popover::eventFilter(watched, event);
}

void PersonaPromptPopover::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(Colors::secondary.opacity(0.3).resolve(palette()));
    // Shrinking by one pixel keeps the border's right and bottom edges inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
