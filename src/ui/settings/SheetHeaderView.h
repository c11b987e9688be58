#pragma once

#include <QWidget>

class IconButton;

// The title row of a settings sheet, with a close button. The button and Escape anywhere in the sheet's
// window both emit closeRequested(); it is the sheet's only Escape handler.
class SheetHeaderView : public QWidget {
    Q_OBJECT
public:
    SheetHeaderView(const QString &title, int contentPadding, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    IconButton *closeButton() const { return m_close; }

Q_SIGNALS:
    void closeRequested();

private:
    QString m_title;
    IconButton *m_close;
};
