#pragma once

#include <QScrollArea>

class SelectorListCanvas;
class SelectorModel;

// The scrolling part of a selector list: its painted canvas in a scroll area without visible scroll bars
// that never takes focus. The highlight follows the selector's index; once the list is on screen, every
// change of the index centres the highlighted row (as far as the scroll range allows), without animation.
// Subclasses lay out the items and say which row to centre when the list appears.
class SelectorList : public QScrollArea {
    Q_OBJECT
public:
    // How long after appearing the list centres the row in use.
    static constexpr int appearScrollDelayMilliseconds = 150;
    static constexpr qreal topPadding = 6;
    static constexpr qreal bottomPadding = 10;

    SelectorList(SelectorModel &model, QWidget *parent = nullptr);

    SelectorListCanvas *canvas() const { return m_canvas; }
    // Scrolls so that the row is centred; nothing for an unknown row.
    void centreRow(int row);

protected:
    // Lays out the items again from the model.
    virtual void rebuild() = 0;
    // The row to centre after appearing, or -1 for none.
    virtual int appearRow() const = 0;
    // Whether a change of the index to row scrolls.
    virtual bool scrollsTo(int row) const;
    virtual void rowClicked(int row) = 0;

    SelectorModel &model() const { return m_model; }
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void selectionChanged();
    void refreshContent();
    void fitCanvas();

    SelectorModel &m_model;
    SelectorListCanvas *m_canvas;
    bool m_appeared = false;
};
