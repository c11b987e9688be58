/*
 * Builds a "Test Connection" button over a result badge (symbol, title, wrapped error, dismiss
 * button) and drives them from one small state: the inputs passed in through setInputs, a testing
 * flag, a status and an error. testApiConnection sends one chat request through a service it
 * creates. The reply reaches finish only while the generation counter still equals the value taken
 * when it was sent; a changed input during a test, reset and each new test all raise the counter.
 * finish stores the result, shows it, scrolls it into view and announces it. refresh alone maps
 * the state onto the widgets and emits stateChanged.
 */
#include "ui/settings/providers/ApiConnectionTester.h"

#include "engine/ChatCompletionReply.h"
#include "engine/OpenAIService.h"
#include "ui/design/Announcer.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/IconButton.h"
#include "ui/design/SystemImage.h"
#include "ui/settings/RoundedPanel.h"
#include "ui/settings/StyledLabel.h"
#include "ui/settings/TextStyle.h"
#include "ui/settings/providers/SecretRedaction.h"
#include "ui/settings/providers/TestConnectionButton.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

ApiConnectionTester::ApiConnectionTester(QWidget *parent)
    : QWidget(parent)
    , m_button(new TestConnectionButton)
    , m_badge(new RoundedPanel(6))
    , m_badgeSymbol(new SystemImage(QStringLiteral("checkmark.circle.fill"), 10))
    , m_badgeTitle(new StyledLabel(QString(), TextStyle::weighted(TextStyle::caption2(), QFont::Medium)))
    , m_badgeError(new StyledLabel(QString(), TextStyle::caption2(), DesignSystem::Colors::secondary))
    , m_dismiss(new IconButton(QStringLiteral("xmark"), 10))
{
    // The symbol and the dismiss cross are dimmed so the title and error text stand out.
    m_badgeSymbol->setOpacity(0.7);
    m_badgeError->setWordWrap(true);
    m_dismiss->setSymbolOpacity(0.7);
    m_dismiss->setPadding(2);
    m_dismiss->setCircleBackground(DesignSystem::Colors::gray.opacity(0.1));
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss"));

    auto *texts = new QVBoxLayout;
    texts->setSpacing(int(DesignSystem::Spacing::one));
    texts->addWidget(m_badgeTitle);
    texts->addWidget(m_badgeError);
    auto *badgeRow = new QHBoxLayout(m_badge);
    badgeRow->setContentsMargins(6, 4, 6, 4);
    badgeRow->setSpacing(int(DesignSystem::Spacing::xs));
    badgeRow->addWidget(m_badgeSymbol, 0, Qt::AlignTop);
    badgeRow->addLayout(texts, 1);
    badgeRow->addWidget(m_dismiss, 0, Qt::AlignTop);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(DesignSystem::Spacing::small));
    layout->addWidget(m_button);
    layout->addWidget(m_badge);

    // The button starts a test and the cross only hides the badge; neither one touches the stored
    // inputs.
    connect(m_button, &QAbstractButton::clicked, this, &ApiConnectionTester::testApiConnection);
    connect(m_dismiss, &QAbstractButton::clicked, this, &ApiConnectionTester::dismissResult);
    // With empty inputs and no status, this first refresh leaves the button disabled and the badge
    // hidden.
    refresh();
}

void ApiConnectionTester::setInputs(const QString &apiKey, const QString &baseURL, const QString &model)
{
    // Only a running test is dropped when the values change; an idle tester keeps its badge.
    // Example: a test runs for key "a" and the host passes key "b", so the counter goes from 5 to
    // 6, the flag clears, and the reply tagged 5 is ignored.
    if (m_testing && (apiKey != m_apiKey || baseURL != m_baseURL || model != m_model)) {
        // The test under way is for values the host no longer holds: its result would mislead.
        ++m_generation;
        m_testing = false;
    }
    m_apiKey = apiKey;
    m_baseURL = baseURL;
    m_model = model;
    refresh();
}

QWidget *ApiConnectionTester::badge() const
{
    return m_badge;
}

void ApiConnectionTester::testApiConnection()
{
    // A status of none hides the previous badge while the button spins.
    m_testing = true;
    m_status = ApiTestStatus::none;
    m_error.clear();
    refresh();

    // The service and its reply belong to no widget: they end with the request, whatever the tester does.
    auto *service = new OpenAIService();
    service->makeService(m_apiKey, m_baseURL, m_model);
    ChatCompletionReply *reply = service->sendChat({ChatMessage{ChatMessage::Role::User, QStringLiteral("hi")}});
    // Giving the reply the service as parent means deleting the service also deletes the reply.
    reply->setParent(service);
    // Whichever of the two signals comes first schedules the deletion.
    connect(reply, &ChatCompletionReply::finished, service, &QObject::deleteLater);
    connect(reply, &ChatExchange::failed, service, &QObject::deleteLater);

    // The key is copied so that the failure text is masked against the key this request actually
    // used.
    const QString key = m_apiKey;
    // Example: the counter is 4, so this test is tagged 5. A reset before the reply raises the
    // counter to 6, and since 5 is not 6 the lambdas do nothing.
    const quint64 generation = ++m_generation;
    // With this as the context object, Qt cuts these connections when the tester is destroyed, so
    // a late reply never reaches a deleted widget.
    connect(reply, &ChatCompletionReply::finished, this, [this, generation] {
        if (generation == m_generation)
            finish(ApiTestStatus::success, QString());
    });
    connect(reply, &ChatExchange::failed, this, [this, key, generation](const OpenAIServiceError &error) {
        if (generation == m_generation)
            finish(ApiTestStatus::failure, SecretRedaction::redacted(error.description(), key));
    });
}

void ApiConnectionTester::reset()
{
    // Raising the counter drops a reply that is still on its way, the same way a new test does.
    ++m_generation;
    m_testing = false;
    m_status = ApiTestStatus::none;
    m_error.clear();
    refresh();
}

void ApiConnectionTester::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shown by the application (not by the window system restoring it): a tester placed anew.
    if (!event->spontaneous())
        reset();
}

void ApiConnectionTester::dismissResult()
{
    // The keyboard on the badge that goes returns to the button, where the user tests again.
    if (QWidget *focus = window()->focusWidget(); focus && m_badge->isAncestorOf(focus))
        m_button->setFocus(Qt::OtherFocusReason);
    m_status = ApiTestStatus::none;
    m_error.clear();
    refresh();
}

void ApiConnectionTester::finish(ApiTestStatus status, const QString &error)
{
    // The order matters: refresh makes the badge visible before revealResult measures it, and the
    // announcement comes last.
    m_status = status;
    m_error = error;
    m_testing = false;
    refresh();
    revealResult();
    // The keyboard stayed on the button: the result is told to screen readers.
    Announcer::announce(this, status == ApiTestStatus::success ? QStringLiteral("Connected")
                              : error.isEmpty()                ? QStringLiteral("Failed")
                                                               : QStringLiteral("Failed: ") + error);
}

void ApiConnectionTester::revealResult()
{
    // The page or sheet around scrolls the result into view once it has its place (a failure may be
    // several lines long).
    QTimer::singleShot(0, this, [this] {
        // Each round delivers the pending layout requests, and handling one can post new ones to
        // the widgets around it. Three rounds give a few levels time to settle before the badge's
        // position is read.
        for (int round = 0; round < 3; ++round)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The walk stops at the nearest scroll area above the tester, whether or not the badge is
        // still shown by then.
        for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(ancestor)) {
                if (m_badge->isVisible())
                    area->ensureWidgetVisible(m_badge, 0, int(DesignSystem::Spacing::base));
                return;
            }
        }
    });
}

void ApiConnectionTester::refresh()
{
    m_button->setSpinning(m_testing);
    // The button is enabled only while no test runs and the key, model and base URL are all
    // non-empty.
    m_button->setEnabled(!m_testing && !m_apiKey.isEmpty() && !m_model.isEmpty() && !m_baseURL.isEmpty());

    const bool success = m_status == ApiTestStatus::success;
    // With no status the failure colours are chosen, but the badge is hidden then anyway.
    const DesignColor color = success ? DesignSystem::Colors::success : DesignSystem::Colors::error;
    m_badge->setVisible(m_status != ApiTestStatus::none);
    m_badge->setFill(color.opacity(0.1));
    m_badge->setStroke(color.opacity(0.2));
    m_badgeSymbol->setName(success ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill"));
    m_badgeSymbol->setColor(color);
    m_badgeTitle->setColor(color);
    m_badgeTitle->setText(success ? QStringLiteral("Connected") : QStringLiteral("Failed"));
    m_badgeError->setText(m_error);
    // Selectable (and so focusable) only while it says something.
    m_badgeError->setTextInteractionFlags(m_error.isEmpty() ? Qt::NoTextInteraction : Qt::TextSelectableByMouse);
    // The error line appears only for a failure that has text.
    m_badgeError->setVisible(m_status == ApiTestStatus::failure && !m_error.isEmpty());
    Q_EMIT stateChanged();
}

void ApiConnectionTester::mousePressEvent(QMouseEvent *event)
{
    // Clicks inside the tester stay here: they never select or collapse the card around it.
    event->accept();
}
