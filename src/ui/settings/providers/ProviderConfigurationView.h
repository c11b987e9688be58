#pragma once

#include "engine/Provider.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class AddProviderView;
class EditProviderView;
class ProminentButton;
class ProviderCard;
class ProviderConfigurationManager;
class QMessageBox;
class QPropertyAnimation;
class QScrollArea;
class QVBoxLayout;

// The "Providers" page: one card per configured provider (at most one expanded), or the empty state,
// and the "Add Provider" button below. Selecting a card makes its provider the active one and expands
// it. Adding, editing and deleting happen in sheets and an alert; everything is stored by the
// provider store, and the page follows the store's changes in place.
class ProviderConfigurationView : public QWidget {
    Q_OBJECT
public:
    ProviderConfigurationView(ProviderConfigurationManager &providerManager, int contentPadding,
                              QWidget *parent = nullptr);

    // Test seam: which card is open.
    std::optional<QUuid> expandedProviderId() const { return m_expandedProviderId; }
    ProviderCard *card(const QUuid &id) const { return m_cards.value(id); }
    // In the store's order.
    QList<ProviderCard *> cards() const;
    QWidget *emptyState() const { return m_emptyState; }
    QScrollArea *scrollArea() const { return m_scroll; }
    ProminentButton *addProviderButton() const { return m_addButton; }
    // The open sheets and alert; null while closed.
    AddProviderView *addProviderSheet() const;
    EditProviderView *editProviderSheet() const;
    QMessageBox *deleteAlert() const;
    // The alert telling that a change made on the page could not be saved; null while closed.
    QMessageBox *saveFailureAlert() const;

    // The card-selection rule: collapses the expanded card, or selects and expands another one.
    void selectCard(const Provider &provider);
    void showAddProvider();
    void editProvider(const Provider &provider);
    void confirmDelete(const Provider &provider);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeEmptyState();
    ProviderCard *makeCard(const Provider &provider);
    void syncCards();
    void setExpandedProviderId(const std::optional<QUuid> &id);
    void scrollToCard(const QUuid &id);
    template<typename Sheet>
    void present(QPointer<Sheet> &slot, Sheet *sheet);

    ProviderConfigurationManager &m_providerManager;
    std::optional<QUuid> m_expandedProviderId;
    QHash<QUuid, ProviderCard *> m_cards;
    QWidget *m_emptyState;
    QScrollArea *m_scroll;
    QVBoxLayout *m_list;
    ProminentButton *m_addButton;
    QPropertyAnimation *m_scrollAnimation;
    QPointer<AddProviderView> m_addSheet;
    QPointer<EditProviderView> m_editSheet;
    QPointer<QMessageBox> m_deleteAlert;
    QPointer<QMessageBox> m_saveFailureAlert;
};
