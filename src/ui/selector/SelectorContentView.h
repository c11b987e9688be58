#pragma once

#include "app/state/SelectorMode.h"

#include <QPixmap>
#include <QWidget>

class PersonaManager;
class ProviderConfigurationManager;
class QVariantAnimation;
class SelectorEmptyState;
class SelectorList;
class SelectorModel;
class SelectorModelsList;
class SelectorPersonasList;

// The lower part of the selector: the models list, the personas list or the empty result. On a tab switch
// what was shown slides out (as a picture taken just before the switch) and the live new content slides in
// from the other side, both fading, in the direction of the switch.
class SelectorContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int slideMilliseconds = 250;

    SelectorContentView(SelectorModel &model, ProviderConfigurationManager &providers, PersonaManager &personas,
                        QWidget *parent = nullptr);

    // Test seams: the lists and the empty state, which one is shown, and whether it slides.
    SelectorModelsList *modelsList() const { return m_modelsList; }
    SelectorPersonasList *personasList() const { return m_personasList; }
    SelectorEmptyState *emptyState() const { return m_emptyState; }
    // What is shown now (the incoming content while sliding).
    QWidget *currentView() const { return m_current; }
    bool isSliding() const;
    // -1 when the content leaves or enters towards or from the leading (left) edge, +1 for the trailing one.
    static int slideEdge(SelectorMode list, int direction, bool insertion);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void beginSlide(SelectorMode from, SelectorMode to);
    void startSlide();
    void setProgress(qreal progress);
    void endSlide();

    SelectorModel &m_model;
    SelectorModelsList *m_modelsList;
    SelectorPersonasList *m_personasList;
    SelectorEmptyState *m_emptyState;
    QWidget *m_current = nullptr;
    QVariantAnimation *m_slide;
    QPixmap m_outgoing;
    int m_outgoingEdge = 0;
    int m_incomingEdge = 0;
    qreal m_progress = 1;
};
