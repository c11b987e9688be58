#pragma once

#include "engine/Provider.h"

#include <QHash>
#include <QWidget>

class ApiConnectionTester;
class CapsuleBadge;
class ElidedLabel;
class IconButton;
class LinkButton;
class ModelRow;
class PointingHandHover;
class ProviderConfigurationManager;
class QLineEdit;
class QMenu;
class QPushButton;
class QVBoxLayout;
class StyledLabel;

// One configured provider on the providers page. Collapsed: name, badges, base URL, selected model and
// an options menu. Expanded: the model list with a field to add a model, and a connection tester
// filled with the stored key, base URL and selected model. The card changes no store itself: every
// user action goes to its creator as a signal; it only reads the provider's key.
//
// The page keeps one card per provider and updates it in place, so the half-typed model name survives
// changes of the store. The key is read off the GUI thread, once the expanded card has been drawn, and
// reaches the tester when it arrives; a key stored anew (by the edit sheet) is read again while the
// card is expanded. Screen readers hear it as
// a list item, selected while its provider is the active one.
class ProviderCard : public QWidget {
    Q_OBJECT
public:
    ProviderCard(const Provider &provider, ProviderConfigurationManager &providerManager, QWidget *parent = nullptr);

    const Provider &provider() const { return m_provider; }
    void setProvider(const Provider &provider);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // Test seam: whether the card is open.
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    // The options menu (and context menu) as it would open now; the caller owns it.
    QMenu *makeMenu();

    QWidget *header() const { return m_header; }
    // Test seams: nameLabel() to modelRows(), the parts tests click and read as a user would.
    ElidedLabel *nameLabel() const { return m_name; }
    ElidedLabel *baseURLLabel() const { return m_baseURL; }
    StyledLabel *modelLabel() const { return m_modelLine; }
    CapsuleBadge *customBadge() const { return m_customBadge; }
    CapsuleBadge *activeBadge() const { return m_activeBadge; }
    LinkButton *apiKeyLink() const { return m_apiKeyLink; }
    LinkButton *modelsLink() const { return m_modelsLink; }
    IconButton *optionsButton() const { return m_options; }
    // The expanded part is made when the card is first expanded (or one of its parts is asked for here):
    // a page of many cards opens without the model lists and testers of those that stay collapsed.
    QWidget *expandedSection();
    QLineEdit *newModelField();
    QPushButton *addModelButton();
    // In the provider's order.
    QList<ModelRow *> modelRows();
    ApiConnectionTester *tester();

Q_SIGNALS:
    // A click on the card's blank parts or the menu's "Select Provider".
    void selectRequested();
    void editRequested();
    void deleteRequested();
    void modelSelectRequested(const QString &model);
    // The typed model name, trimmed and not empty.
    void addModelRequested(const QString &model);
    void removeModelRequested(const QString &model);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QWidget *makeHeader();
    void ensureExpandedSection();
    void refreshHeader();
    void syncModelRows();
    void load();
    void readKey();
    void addModel();

    Provider m_provider;
    ProviderConfigurationManager &m_providerManager;
    bool m_selected = false;
    bool m_expanded = false;
    bool m_pressed = false;
    // Counts key reads: only the latest one reaches the tester.
    quint64 m_keyRead = 0;
    // The key is to be read once the card has been drawn.
    bool m_keyWanted = false;

    QWidget *m_header = nullptr;
    ElidedLabel *m_name = nullptr;
    CapsuleBadge *m_customBadge = nullptr;
    CapsuleBadge *m_activeBadge = nullptr;
    ElidedLabel *m_baseURL = nullptr;
    StyledLabel *m_modelLine = nullptr;
    QWidget *m_linkRow = nullptr;
    LinkButton *m_apiKeyLink = nullptr;
    LinkButton *m_modelsLink = nullptr;
    IconButton *m_options = nullptr;
    QWidget *m_expandedSection = nullptr;
    QLineEdit *m_newModel = nullptr;
    QPushButton *m_addModel = nullptr;
    PointingHandHover *m_addModelHover = nullptr;
    QVBoxLayout *m_modelList = nullptr;
    QHash<QString, ModelRow *> m_rows;
    ApiConnectionTester *m_tester = nullptr;
};
