#pragma once

#include "ui/design/IconButton.h"

#include <optional>

// The send and stop button of the input bar: a stop button while an answer is being generated, otherwise
// a send button that is disabled (and dimmed) while there is nothing to send or no provider. Its tool tip
// shows also while it is disabled. A click asks for what the button showed when it was pressed.
class SendButtonView : public IconButton {
    Q_OBJECT
public:
    explicit SendButtonView(QWidget *parent = nullptr);

    bool isProcessing() const { return m_processing; }
    void setProcessing(bool processing);
    bool isInputEmpty() const { return m_inputEmpty; }
    void setInputEmpty(bool inputEmpty);
    bool isDisabled() const { return m_disabled; }
    void setIsDisabled(bool disabled);

    // What the button shows now.
    QString symbolName() const;
    qreal symbolOpacity() const;

Q_SIGNALS:
    void sendRequested();
    void stopRequested();
    // It was disabled with the keyboard on it (the answer ended and nothing is left to send): the keyboard
    // wants a place, the message input.
    void focusLeft();

protected:
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void trigger();

    bool m_processing = false;
    bool m_inputEmpty = true;
    bool m_disabled = false;
    // Whether an answer was being generated when the button was pressed, until the press ends.
    std::optional<bool> m_pressedWhileProcessing;
};
