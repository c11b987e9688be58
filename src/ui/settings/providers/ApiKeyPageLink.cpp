/*
 * A link button aligned left by a trailing stretch. It stays hidden until setPageURL receives a
 * non-empty URL.
 */
#include "ui/settings/providers/ApiKeyPageLink.h"

#include "ui/design/DesignSystem.h"
#include "ui/settings/providers/LinkButton.h"

#include <QHBoxLayout>

ApiKeyPageLink::ApiKeyPageLink(QWidget *parent)
    : QWidget(parent)
    , m_button(new LinkButton(QStringLiteral("link"), QStringLiteral("Get API Key"), DesignSystem::Colors::accent,
                              DesignSystem::Colors::accent))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 0);
    row->addWidget(m_button);
    row->addStretch();
    // The link starts hidden, so a sheet without a key page never shows it.
    hide();
}

void ApiKeyPageLink::setPageURL(const QUrl &url)
{
    // The URL is stored even when empty, so a page chosen earlier does not stay behind the hidden
    // button.
    m_button->setUrl(url);
    setVisible(!url.isEmpty());
}
