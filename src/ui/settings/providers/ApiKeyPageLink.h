#pragma once

#include <QUrl>
#include <QWidget>

class LinkButton;

// The "Get API Key" link under a key entry, opening the provider's key page; hidden without a page.
class ApiKeyPageLink : public QWidget {
    Q_OBJECT
public:
    explicit ApiKeyPageLink(QWidget *parent = nullptr);

    LinkButton *button() const { return m_button; }
    // Shows the link for url, or hides it when url is empty.
    void setPageURL(const QUrl &url);

private:
    LinkButton *m_button;
};
