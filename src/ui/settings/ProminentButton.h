#pragma once

#include <QPushButton>

// The confirming button of a page or sheet: filled with the accent colour, white text, stretched to the
// width it is given. Never a dialog's default button: Return in a field does not press it.
class ProminentButton : public QPushButton {
    Q_OBJECT
public:
    enum class Size { regular, large };

    explicit ProminentButton(const QString &text, Size size = Size::regular, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Size m_size;
};
