#pragma once

#include <QWidget>

class AppState;

// Stand-in root view of the main window: the find bar, the chat area and the selector overlay.
// Replaced by the full chat view later.
class ContentView : public QWidget {
    Q_OBJECT
public:
    explicit ContentView(AppState &appState, QWidget *parent = nullptr);
};
