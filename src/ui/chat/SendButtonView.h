#pragma once

#include "ui/design/IconButton.h"

#include <functional>
#include <optional>

// The send and stop button of the input bar: a stop button while an answer is being generated, otherwise
// a send button that is disabled (and dimmed) while there is nothing to send or no provider. Its tool tip
// shows also while it is disabled.
class SendButtonView : public IconButton {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    explicit SendButtonView(QWidget *parent = nullptr);

    bool isProcessing() const { return m_processing; }
    void setProcessing(bool processing);
    bool isInputEmpty() const { return m_inputEmpty; }
    void setInputEmpty(bool inputEmpty);
    bool isDisabled() const { return m_disabled; }
    void setIsDisabled(bool disabled);

    void setOnSend(Action action) { m_onSend = std::move(action); }
    void setOnStop(Action action) { m_onStop = std::move(action); }

    // What the button shows now.
    QString symbolName() const;
    qreal symbolOpacity() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void trigger();

    Action m_onSend;
    Action m_onStop;
    bool m_processing = false;
    bool m_inputEmpty = true;
    bool m_disabled = false;
    // Whether an answer was being generated when the button was pressed, until the press ends.
    std::optional<bool> m_pressedWhileProcessing;
};
