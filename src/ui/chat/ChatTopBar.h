#pragma once

#include <QWidget>

class AppState;
class ElidedLabel;
class QVariantAnimation;
class SearchBar;

// The bar above the conversation: the find bar while find is open, otherwise the chip of the active
// persona. It slides in and out over its 42 points of height.
class ChatTopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 42;

    explicit ChatTopBar(AppState &appState, QWidget *parent = nullptr);

    // Shows or hides the bar (animated unless told otherwise) with the find bar or the persona chip.
    void present(bool shown, bool search, const QString &personaName, bool animated = true);
    bool isPresented() const { return m_presented; }
    SearchBar *searchBar() const { return m_searchBar; }
    QWidget *personaChip() const { return m_personaChip; }
    QString personaName() const;

private:
    QWidget *makePersonaChip();

    SearchBar *m_searchBar;
    ElidedLabel *m_personaName;
    QWidget *m_personaChip;
    QVariantAnimation *m_animation;
    bool m_presented = false;
};
