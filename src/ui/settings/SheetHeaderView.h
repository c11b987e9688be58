#pragma once

#include <QWidget>

#include <functional>

class IconButton;

// The title row of a settings sheet, with a close button. Escape anywhere in the sheet's window runs
// the same close action; it is the sheet's only Escape handler.
class SheetHeaderView : public QWidget {
    Q_OBJECT
public:
    SheetHeaderView(const QString &title, int contentPadding, std::function<void()> onClose,
                    QWidget *parent = nullptr);

    QString title() const { return m_title; }
    IconButton *closeButton() const { return m_close; }

private:
    QString m_title;
    IconButton *m_close;
    std::function<void()> m_onClose;
};
