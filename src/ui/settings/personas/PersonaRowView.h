#pragma once

#include "engine/Persona.h"

#include <QAbstractButton>

class IconButton;
class MenuOpener;
class QMenu;

// One persona in the list of the personas page: a selection mark and the name, an actions menu behind
// an ellipsis and the same menu on the context menu ("Select" only while the row is not selected).
// A click anywhere on the row, or Space or Return with the focus on it, selects it, also when it is
// already selected; the menu key or Shift+F10 opens the actions menu. The row changes no store: every
// action goes to the page as a signal. Shown to assistive technology as a checkable button named after the persona, checked while selected.
class PersonaRowView : public QAbstractButton {
    Q_OBJECT
public:
    PersonaRowView(const Persona &persona, bool isSelected, QWidget *parent = nullptr);

    const Persona &persona() const { return m_persona; }
    void setPersona(const Persona &persona);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // Test seam: the row is tinted under the pointer.
    bool isRowHovered() const { return m_rowHovered; }

    // The actions menu (and context menu) as it would open now; the caller owns it.
    QMenu *makeMenu();
    IconButton *menuButton() const { return m_menuButton; }
    // The name as drawn at the current width.
    QString displayedName() const;

    // Every row has this height.
    static int rowHeight();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A click, Space or Return on the row, or the menu's "Select".
    void selectRequested();
    void editRequested();
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void nextCheckState() override;

private:
    QRect nameRect() const;
    QFont nameFont() const;
    void refresh();

    Persona m_persona;
    bool m_selected;
    bool m_rowHovered = false;
    IconButton *m_menuButton;
    MenuOpener *m_menuOpener;
};
