/*
 * A FormField that holds the URL input and, below it, a warning row. Every text change runs
 * sendsKeyUnencrypted to show or hide the warning, then re-emits the text as urlChanged.
 */
#include "ui/settings/providers/BaseURLField.h"

#include "platform/HostAddress.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/SystemImage.h"
#include "ui/settings/StyledLabel.h"
#include "ui/settings/TextInputField.h"
#include "ui/settings/TextStyle.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QUrl>

BaseURLField::BaseURLField(QWidget *parent)
    : FormField(QStringLiteral("Base URL"), QStringLiteral("globe"), parent)
    , m_input(new TextInputField(placeholder))
    , m_warning(new QWidget)
{
    m_input->lineEdit()->setAccessibleName(QStringLiteral("Base URL"));
    m_input->addClearButton();
    addContent(m_input);

    auto *row = new QHBoxLayout(m_warning);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(int(DesignSystem::Spacing::xs));
    row->addWidget(new SystemImage(QStringLiteral("exclamationmark.triangle.fill"), 10, DesignSystem::Colors::warning));
    row->addWidget(new StyledLabel(insecureWarningText, TextStyle::caption(), DesignSystem::Colors::secondary), 1);
    addContent(m_warning);
    // The warning stays hidden until the first text change checks the address.
    m_warning->hide();

    connect(m_input, &TextInputField::submitted, this, &BaseURLField::submitted);
    connect(m_input, &TextInputField::textChanged, this, [this](const QString &text) {
        m_warning->setVisible(sendsKeyUnencrypted(text));
        Q_EMIT urlChanged(text);
    });
}

QString BaseURLField::url() const
{
    return m_input->text();
}

void BaseURLField::setUrl(const QString &url)
{
    m_input->setText(url);
}

bool BaseURLField::sendsKeyUnencrypted(const QString &url)
{
    const QUrl parsed(url.trimmed());
    if (parsed.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
        return false;
    const QString host = parsed.host();
    // An http address that has no host part gives no warning.
    if (host.isEmpty())
        return false;
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || host.endsWith(QLatin1String(".localhost"), Qt::CaseInsensitive))
        return false;
    return !HostAddress::isLoopback(host);
}
