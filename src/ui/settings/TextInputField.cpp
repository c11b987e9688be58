/*
 * Wraps a frameless line edit in a card row so that trailing controls can sit at its right. The
 * edit's textChanged is re-emitted as the field's own signal, and focus given to the field passes
 * to the edit. An event filter on the edit turns Return and Enter into submitted().
 * addClearButton() builds on addTrailingWidget() and ties the button's visibility to the text.
 */
#include "ui/settings/TextInputField.h"

#include "ui/design/DesignSystem.h"
#include "ui/settings/ClearButton.h"
#include "ui/settings/MaterialCard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

TextInputField::TextInputField(const QString &placeholder, QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit)
{
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(placeholder);
    QPalette p = m_edit->palette();
    // A transparent Base lets the card behind the entry show through it.
    p.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(p);
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::textChanged, this, &TextInputField::textChanged);

    auto *row = new QWidget;
    m_row = new QHBoxLayout(row);
    m_row->setContentsMargins(DesignSystem::padding(DesignSystem::Spacing::base));
    m_row->setSpacing(int(DesignSystem::Spacing::small));
    m_row->addWidget(m_edit, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MaterialCard(row));
    // With the entry as focus proxy, focusing the field, or reaching it as a label's buddy, lands
    // the keyboard in the entry.
    setFocusProxy(m_edit);
}

QString TextInputField::text() const
{
    return m_edit->text();
}

void TextInputField::setText(const QString &text)
{
    m_edit->setText(text);
}

QString TextInputField::placeholder() const
{
    return m_edit->placeholderText();
}

void TextInputField::setPlaceholder(const QString &placeholder)
{
    m_edit->setPlaceholderText(placeholder);
}

void TextInputField::setSecure(bool secure)
{
    m_edit->setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
}

void TextInputField::addTrailingWidget(QWidget *widget)
{
    // Buttons inside the field are the pointer's alone: Tab goes from the entry to the next control, so a
    // key typed next never lands on one of them (a space would press it). Screen readers still see them.
    widget->setFocusPolicy(Qt::NoFocus);
    m_row->addWidget(widget);
}

ClearButton *TextInputField::addClearButton()
{
    auto *clear = new ClearButton;
    // Named after the entry, so a screen reader says which field it empties.
    const QString entry = m_edit->accessibleName().isEmpty() ? m_edit->placeholderText() : m_edit->accessibleName();
    if (!entry.isEmpty())
        clear->setAccessibleName(QStringLiteral("Clear %1").arg(entry));
    addTrailingWidget(clear);
    // The starting visibility matches text already present, because textChanged only reports later
    // edits.
    clear->setVisible(!text().isEmpty());
    // With m_edit as the context object, the connection lasts only as long as the entry.
    connect(clear, &QAbstractButton::clicked, m_edit, [this] {
        m_edit->clear();
        m_edit->setFocus(Qt::OtherFocusReason);
    });
    connect(m_edit, &QLineEdit::textChanged, clear, [clear](const QString &text) { clear->setVisible(!text.isEmpty()); });
    return clear;
}

bool TextInputField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Q_EMIT submitted();
            // Returning true consumes the key, so the line edit never handles it and its own
            // Return handling does not run either.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
