#include "engine/ChatExchange.h"

#include "engine/ChatCompletionClient.h"
#include "engine/ChatJson.h"
#include "engine/OffThreadRelease.h"
#include "engine/ProviderInput.h"
#include "engine/StreamingPace.h"
#include "platform/HttpClient.h"
#include "platform/HttpReply.h"
#include "platform/HttpRequest.h"
#include "platform/Log.h"
#include "platform/LogRedaction.h"

#include <QJsonValue>

#include <utility>

KIVO_LOGGING_CATEGORY(lcChatExchange, ChatExchange)

namespace {
// Followed by the network module, within the request's origin only.
constexpr int maxRedirects = 10;
constexpr qsizetype maxErrorBody = 1 << 20;

// "status code N", followed by the provider's message when the body is an error object.
QString statusDescription(int status, const QByteArray &body)
{
    QString text = QStringLiteral("status code ") + QString::number(status);
    const std::optional<QJsonObject> object = ChatJson::object(body);
    const QJsonValue error = object ? object->value(QStringLiteral("error")) : QJsonValue();
    if (!error.isObject())
        return text;
    const QJsonValue message = error.toObject().value(QStringLiteral("message"));
    return text + QLatin1Char(' ')
        + (message.isString() ? message.toString() : QStringLiteral("NO ERROR MESSAGE PROVIDED"));
}
}

ChatExchange::ChatExchange(QObject *parent)
    : QObject(parent)
{
}

ChatExchange::~ChatExchange()
{
    dropReply();
    // The request body holds the whole conversation (megabytes in a long chat), often made on a worker:
    // freeing it here held up the window for up to 14 ms as the C library gave its pages back.
    OffThreadRelease::release(std::exchange(m_body, QByteArray()));
}

void ChatExchange::abort()
{
    m_done = true;
    dropReply();
}

void ChatExchange::start(std::shared_ptr<const ChatCompletionClient> client, const QByteArray &body)
{
    m_client = std::move(client);
    m_body = body;
    QString reason = m_client->unusableURLReason();
    if (reason.isEmpty())
        reason = ProviderInput::apiKeyProblem(m_client->apiKey());
    if (!reason.isEmpty()) {
        failSoon(OpenAIServiceError::transport(reason));
        return;
    }
    send(m_client->requestURL());
}

void ChatExchange::markDone()
{
    m_done = true;
    dropReply();
}

QByteArray ChatExchange::readBody(qint64 maxBytes)
{
    if (!m_reply || !m_reply->isOpen() || m_status != 200)
        return {};
    return maxBytes < 0 ? m_reply->readAll() : m_reply->read(maxBytes);
}

bool ChatExchange::bodyFinished() const
{
    return m_replyFinished && (!m_reply || m_reply->bytesAvailable() == 0);
}

void ChatExchange::failSoon(const OpenAIServiceError &error)
{
    QMetaObject::invokeMethod(
        this, [this, error] {
            if (!m_done)
                fail(error);
        },
        Qt::QueuedConnection);
}

void ChatExchange::fail(const OpenAIServiceError &error)
{
    m_done = true;
    dropReply();
    Q_EMIT failed(error);
}

void ChatExchange::send(const QUrl &url)
{
    m_status = 0;
    m_mediaType.clear();
    m_errorBody.clear();
    m_replyFinished = false;

    HttpRequest request;
    request.url = url;
    request.method = HttpRequest::Method::Post;
    request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    request.body = m_body;
    request.headers.append({QByteArrayLiteral("Authorization"), "Bearer " + m_client->apiKey().toUtf8()});
    // A redirect keeps to the provider's origin, the only one the key is meant for.
    request.redirectPolicy = HttpRequest::RedirectPolicy::SameOrigin;
    request.maxRedirects = maxRedirects;
    request.transferTimeout = m_client->timeout();
    request.readBufferSize = StreamingPace::readBufferBytes;

    m_reply = m_client->http().send(request);
    connect(m_reply, &HttpReply::readyRead, this, &ChatExchange::readAvailable);
    connect(m_reply, &HttpReply::finished, this, &ChatExchange::replyFinished);
    // Where the request goes, never the path or query: a base URL may carry a key.
    qCDebug(lcChatExchange).noquote() << "POST" << LogRedaction::location(url);
}

void ChatExchange::readAvailable()
{
    if (!m_reply || !m_reply->isOpen())
        return;
    takeStatus();
    if (m_status == 200) {
        bodyAvailable();
        return;
    }
    const QByteArray data = m_reply->readAll();
    if (m_errorBody.size() < maxErrorBody)
        m_errorBody += data.left(maxErrorBody - m_errorBody.size());
}

void ChatExchange::replyFinished()
{
    if (!m_reply)
        return;
    const int status = m_reply->statusCode();
    if (status == 200 && m_reply->error() == HttpError::None) {
        takeStatus();
        m_replyFinished = true;
        bodyAvailable();
    } else if (status != 0 && status != 200) {
        readAvailable();
        qCInfo(lcChatExchange) << "request refused with status" << status;
        fail(OpenAIServiceError::apiError(statusDescription(status, m_errorBody)));
    } else {
        // The network module's texts (curl's among them) may quote the whole request URL.
        failTransport(m_reply->error() == HttpError::Timeout ? QStringLiteral("The request timed out.")
                               : LogRedaction::withoutUrlDetails(m_reply->errorString()));
    }
}

void ChatExchange::takeStatus()
{
    if (m_status != 0)
        return;
    m_status = m_reply->statusCode();
    const QByteArray type = m_reply->rawHeader(QByteArrayLiteral("Content-Type"));
    const qsizetype parameters = type.indexOf(';');
    m_mediaType = (parameters < 0 ? type : type.left(parameters)).trimmed().toLower();
}

void ChatExchange::failTransport(const QString &reason)
{
    qCInfo(lcChatExchange) << "transport failure:" << reason;
    fail(OpenAIServiceError::transport(reason));
}

void ChatExchange::dropReply()
{
    if (!m_reply)
        return;
    HttpReply *reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}
