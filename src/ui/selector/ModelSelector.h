#pragma once

#include <QWidget>

class QLabel;
class SelectorManager;

// Stand-in selector overlay: shows its tab while open and follows the switch and dismiss
// notifications. Replaced by the full selector later.
class ModelSelector : public QWidget {
    Q_OBJECT
public:
    explicit ModelSelector(SelectorManager &selector, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    void close();

    SelectorManager &m_selector;
    QLabel *m_label;
};
