#pragma once

#include <QWidget>

#include <functional>

class ApiKeyField;
class ApiKeyPageLink;

// The add-provider sheet's key entry, with the "Get API Key" link for templates whose key page is known.
class ApiKeyFormSection : public QWidget {
    Q_OBJECT
public:
    explicit ApiKeyFormSection(QWidget *parent = nullptr);

    ApiKeyField *field() const { return m_field; }
    // Test seam: pageLink(), for tests that click and read it as a user would.
    ApiKeyPageLink *pageLink() const { return m_link; }
    // Shows the link when the chosen type is a template that needs a key of its own (its key page).
    void setProviderType(const QString &selectedProviderType, bool isCustomProvider);

private:
    ApiKeyField *m_field;
    ApiKeyPageLink *m_link;
};
