#pragma once

#include <QWidget>

// The chat window: titled "Kivo", 300 × 480 at least.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
};
