#pragma once

#include <QToolButton>

#include <functional>

class PointingHandHover;
class QMenu;

// The "+" button of the input bar. A click pops up its menu (without waiting for it), whose one entry,
// "Add File", runs onSelectImage.
class ImageMenuButtonView : public QToolButton {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    explicit ImageMenuButtonView(Action onSelectImage, QWidget *parent = nullptr);

    // The shortcut the menu entry shows; the application's "Add File" command owns it.
    static QKeySequence addFileShortcut();

    QMenu *addFileMenu() const { return m_menu; }
    QAction *addFileAction() const { return m_addFile; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Action m_onSelectImage;
    QMenu *m_menu;
    QAction *m_addFile;
    PointingHandHover *m_hover;
};
