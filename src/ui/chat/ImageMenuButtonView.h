#pragma once

#include <QToolButton>

#include <functional>

class PointingHandHover;

// The "+" button of the input bar. Its menu has one entry, "Add File", which runs onSelectImage.
class ImageMenuButtonView : public QToolButton {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    explicit ImageMenuButtonView(Action onSelectImage, QWidget *parent = nullptr);

    // The shortcut the menu entry shows; the application's "Add File" command owns it.
    static QKeySequence addFileShortcut();

    QAction *addFileAction() const { return m_addFile; }
    bool isHovering() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Action m_onSelectImage;
    QAction *m_addFile;
    PointingHandHover *m_hover;
};
