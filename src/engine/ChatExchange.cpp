#include "engine/ChatExchange.h"

#include "engine/ChatCompletionClient.h"
#include "engine/ChatJson.h"
#include "engine/OffThreadRelease.h"
#include "platform/HttpClient.h"
#include "platform/HttpReply.h"
#include "platform/HttpRequest.h"
#include "platform/Log.h"
#include "platform/LogRedaction.h"

#include <QJsonValue>

#include <utility>

KIVO_LOGGING_CATEGORY(lcChatExchange, ChatExchange)

namespace {
constexpr int maxRedirects = 10;
constexpr qsizetype maxErrorBody = 1 << 20;
// The network thread stops reading from the socket while this much is waiting to be read.
constexpr qint64 readBufferSize = 1 << 20;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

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

int defaultPort(const QUrl &url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && defaultPort(a) == defaultPort(b);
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
    const QString reason = m_client->unusableURLReason();
    if (!reason.isEmpty()) {
        failSoon(OpenAIServiceError::transport(reason));
        return;
    }
    send(m_client->requestURL(), true, true);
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

void ChatExchange::send(const QUrl &url, bool post, bool withKey)
{
    m_url = url;
    m_withKey = withKey;
    m_status = 0;
    m_errorBody.clear();
    m_replyFinished = false;

    HttpRequest request;
    request.url = url;
    if (post) {
        request.method = HttpRequest::Method::Post;
        request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        request.body = m_body;
    }
    if (withKey)
        request.headers.append({QByteArrayLiteral("Authorization"), "Bearer " + m_client->apiKey().toUtf8()});
    request.redirectPolicy = HttpRequest::RedirectPolicy::Manual;
    request.transferTimeout = m_client->timeout();
    request.readBufferSize = readBufferSize;

    m_reply = m_client->http().send(request);
    connect(m_reply, &HttpReply::readyRead, this, &ChatExchange::readAvailable);
    connect(m_reply, &HttpReply::finished, this, &ChatExchange::replyFinished);
    // Where the request goes, never the path or query: a base URL may carry a key.
    qCDebug(lcChatExchange).noquote() << (post ? "POST" : "GET") << LogRedaction::location(url);
}

void ChatExchange::readAvailable()
{
    if (!m_reply || !m_reply->isOpen())
        return;
    if (m_status == 0)
        m_status = m_reply->statusCode();
    if (m_status == 200) {
        bodyAvailable();
        return;
    }
    const QByteArray data = m_reply->readAll();
    if (!isRedirect(m_status) && m_errorBody.size() < maxErrorBody)
        m_errorBody += data.left(maxErrorBody - m_errorBody.size());
}

void ChatExchange::replyFinished()
{
    if (!m_reply)
        return;
    const int status = m_reply->statusCode();
    const QByteArray location = m_reply->rawHeader(QByteArrayLiteral("Location"));
    if (status == 200 && m_reply->error() == HttpError::None) {
        m_status = status;
        m_replyFinished = true;
        bodyAvailable();
    } else if (isRedirect(status) && !location.isEmpty()) {
        followRedirect(QUrl::fromEncoded(location));
    } else if (status != 0 && status != 200) {
        readAvailable();
        qCInfo(lcChatExchange) << "request refused with status" << status;
        fail(OpenAIServiceError::apiError(statusDescription(status, m_errorBody)));
    } else {
        // Qt's own texts may quote the whole request URL.
        failTransport(m_reply->error() == HttpError::Timeout ? QStringLiteral("The request timed out.")
                               : LogRedaction::withoutUrlDetails(m_reply->errorString()));
    }
}

void ChatExchange::followRedirect(const QUrl &location)
{
    const int status = m_reply->statusCode();
    const QUrl target = m_url.resolved(location);
    dropReply();
    if (++m_redirects > maxRedirects)
        return failTransport(QStringLiteral("Too many redirects."));
    if (target.scheme() != QLatin1String("http") && target.scheme() != QLatin1String("https"))
        return failTransport(QStringLiteral("Refused a redirect to an unsupported URL."));
    if (m_url.scheme() == QLatin1String("https") && target.scheme() == QLatin1String("http"))
        return failTransport(QStringLiteral("Refused a redirect from https to http."));
    if (target.host().compare(m_url.host(), Qt::CaseInsensitive) != 0)
        return failTransport(QStringLiteral("Refused a redirect to another host (%1).").arg(target.host()));
    // 307 and 308 repeat the POST; the older codes turn it into a GET, as browsers do.
    const bool post = status == 307 || status == 308;
    send(target, post, m_withKey && sameOrigin(m_url, target));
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
