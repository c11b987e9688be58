#pragma once


#include <QPixmap>
#include <QWidget>

class AppState;
class ConditionalMaterialView;
class PersonaManager;
class ProviderConfigurationManager;
class SelectorContentView;
class SelectorModel;
class SelectorSearchField;
class SelectorTabControl;

// The model and persona selector: a rounded, frosted panel centred in the space its host gives it, with
// the tabs, the search field, a hairline and the lists. It draws its model and turns keys and clicks into
// the model's operations; the keyboard focus stays in the search field, where Up, Down, Return, Escape and
// Tab belong to the selector, while Ctrl+K and Ctrl+P are left to the application's commands.
class ModelSelector : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumPanelWidth = 400;
    static constexpr int maximumPanelHeight = 350;
    static constexpr int minimumPanelWidth = 280;
    static constexpr qreal cornerRadius = 12;

    ModelSelector(AppState &appState, ProviderConfigurationManager &providers, PersonaManager &personas,
                  QWidget *parent = nullptr);
    ~ModelSelector() override;

    SelectorModel &model() const { return *m_model; }
    QWidget *panel() const;
    // Test and benchmark seams: the tabs and the search field the user types in.
    SelectorTabControl *tabControl() const { return m_tabs; }
    SelectorSearchField *searchField() const { return m_searchField; }
    SelectorContentView *contentView() const { return m_content; }
    // Where the panel sits in this widget.
    QRect panelGeometry() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placePanel();
    void modeChanged();

    SelectorModel *m_model;
    ConditionalMaterialView *m_panel;
    SelectorTabControl *m_tabs;
    SelectorSearchField *m_searchField;
    SelectorContentView *m_content;
    QPixmap m_shadow;
};
