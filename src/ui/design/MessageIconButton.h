#pragma once

#include "ui/design/IconButton.h"

#include <optional>

// A small icon button of a message row and the find bar (16 × 16 unless resized): a symbol, by default
// at size 10 and opacity 0.7, in one colour at rest and one while the pointer is over it, hidden until
// revealed. As a placeholder it keeps its place and shows nothing; disabled, it is drawn faint. Tab
// reaches it (not as a placeholder): while it has the keyboard it shows in full, with a focus ring,
// however hidden.
class MessageIconButton : public IconButton {
    Q_OBJECT
public:
    static constexpr int side = 16;

    explicit MessageIconButton(QWidget *parent = nullptr);

    // Tool tip and accessibility label; the label is the tool tip unless given. A placeholder shows
    // neither until it is a button again.
    void setLabel(const QString &toolTip, const QString &accessibleName = {});
    // A circle as large as the button behind the symbol, or none.
    void setBackdrop(const std::optional<DesignColor> &backdrop);
    void setPlaceholder(bool placeholder);
    // Test seam: a button that keeps its place but shows nothing.
    bool isPlaceholder() const { return m_placeholder; }

    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitBackdrop();

    QString m_toolTip;
    QString m_accessibleName;
    bool m_placeholder = false;
};
