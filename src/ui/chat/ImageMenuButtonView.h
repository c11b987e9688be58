#pragma once

#include <QToolButton>

class PointingHandHover;
class QMenu;

// The "+" button of the input bar. A click pops up its menu (without waiting for it), whose one entry,
// "Add File", emits selectImageRequested.
class ImageMenuButtonView : public QToolButton {
    Q_OBJECT
public:
    explicit ImageMenuButtonView(QWidget *parent = nullptr);

    // The shortcut the menu entry shows; the application's "Add File" command owns it.
    static QKeySequence addFileShortcut();

    QMenu *addFileMenu() const { return m_menu; }
    QAction *addFileAction() const { return m_addFile; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void selectImageRequested();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Set while a focus reached with Tab or Shift+Tab is held: only then is the ring drawn.
    bool m_keyboardFocus = false;
    QMenu *m_menu;
    QAction *m_addFile;
    PointingHandHover *m_hover;
};
