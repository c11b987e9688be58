#pragma once

#include <QToolButton>

class PointingHandHover;
class QMenu;

// The "+" button of the input bar. A click pops up its menu (without waiting for it), whose one entry,
// "Add File", emits selectImageRequested. A ring shows while it has the keyboard.
class ImageMenuButtonView : public QToolButton {
    Q_OBJECT
public:
    explicit ImageMenuButtonView(QWidget *parent = nullptr);

    // The shortcut the menu entry shows; the application's "Add File" command owns it.
    static QKeySequence addFileShortcut();

    // Test seam: addFileMenu(), for tests that click and read it as a user would.
    QMenu *addFileMenu() const { return m_menu; }
    QAction *addFileAction() const { return m_addFile; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void selectImageRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QMenu *m_menu;
    QAction *m_addFile;
    PointingHandHover *m_hover;
};
