/*
 * Drives one thread's curl transfers from the Qt event loop. add() creates the multi handle when
 * needed and registers an easy handle with its reply. curl then reports the sockets it wants
 * watched through onSocket and a deadline through onTimer, and the resulting notifier or timer
 * events call act(). act() runs curl_multi_socket_action and hands finished transfers to their
 * replies through reportDone(). When the last transfer is removed, m_idle starts; its expiry
 * destroys the multi handle and its sockets, while the share handle stays for the next add().
 */
#include "platform/network/CurlMulti.h"

#include "platform/network/CurlHttpReply.h"

#include <QList>
#include <QSocketNotifier>
#include <QThreadStorage>

#include <utility>

namespace {

void dropNotifier(QPointer<QSocketNotifier> &notifier)
{
    if (!notifier)
        return;
    // Possibly inside its own signal.
    notifier->setEnabled(false);
    notifier->deleteLater();
    // Nulled so that a later watch() for the same socket number creates a fresh notifier instead
    // of re-enabling this one, which is about to be deleted.
    notifier = nullptr;
}

}

// Every call on the same thread returns the same object, so all replies on that thread share one
// multi handle and one share handle.
std::shared_ptr<CurlMulti> CurlMulti::forThisThread()
{
    // Let go of when the thread ends (the main thread's when the application object goes).
    static QThreadStorage<std::shared_ptr<CurlMulti>> multis;
    if (!multis.hasLocalData())
        multis.setLocalData(std::make_shared<CurlMulti>());
    return multis.localData();
}

CurlMulti::CurlMulti()
{
    // The share handle lives as long as this object, unlike the multi handle, so TLS sessions and
    // DNS entries survive closeIdleConnections().
    m_share = curl_share_init();
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    m_timeout.setSingleShot(true);
    // curl's own deadlines arrive as act(CURL_SOCKET_TIMEOUT, 0), which makes curl check every
    // transfer's timeouts.
    connect(&m_timeout, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    m_idle.setSingleShot(true);
    // Started by remove() when the last transfer leaves and stopped by add(), so connections close
    // only after 180 seconds with no transfer at all.
    m_idle.setInterval(idleConnectionLifetime);
    connect(&m_idle, &QTimer::timeout, this, &CurlMulti::closeIdleConnections);
}

CurlMulti::~CurlMulti()
{
    // Replies hold the multi handle while they have a transfer: none is left.
    if (m_multi)
        curl_multi_cleanup(m_multi);
    // For notifiers already gone through deleteLater the QPointer is null, and deleting null does
    // nothing.
    for (auto &[socket, watch] : m_sockets) {
        delete watch.read;
        delete watch.write;
    }
    curl_share_cleanup(m_share);
}

// Created lazily because closeIdleConnections() destroys it. The callbacks receive this object as
// their user data, which is how onSocket and onTimer reach it.
void CurlMulti::ensureMulti()
{
    if (m_multi)
        return;
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX));
}

void CurlMulti::prepare(CURL *easy) const
{
    curl_easy_setopt(easy, CURLOPT_SHARE, m_share);
    // CURLOPT_MAXAGE_CONN is in seconds: 180 here, so a cached connection idle for longer than
    // that is not reused.
    curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, long(idleConnectionLifetime.count()));
}

void CurlMulti::add(CURL *easy, CurlHttpReply *reply)
{
    ensureMulti();
    // Stopping the idle timer keeps it from closing connections that the new transfer may reuse.
    m_idle.stop();
    m_transfers.insert(easy, reply);
    curl_multi_add_handle(m_multi, easy);
}

void CurlMulti::remove(CURL *easy)
{
    // An easy handle that is not registered is left alone, so a second call, or one after
    // reportDone() has already removed it, does nothing.
    if (!m_transfers.remove(easy))
        return;
    curl_multi_remove_handle(m_multi, easy);
    if (m_transfers.isEmpty())
        m_idle.start();
}

int CurlMulti::onSocket(CURL *, curl_socket_t socket, int what, void *self, void *)
{
    static_cast<CurlMulti *>(self)->watch(socket, what);
    return 0;
}

// A negative value means curl wants no timeout. Zero starts a zero-length single-shot timer, so
// act() runs on the next pass of the event loop rather than inside curl's call.
int CurlMulti::onTimer(CURLM *, long milliseconds, void *self)
{
    auto *multi = static_cast<CurlMulti *>(self);
    if (milliseconds < 0)
        multi->m_timeout.stop();
    else
        multi->m_timeout.start(std::chrono::milliseconds(milliseconds));
    return 0;
}

// Each direction has its own notifier, created on first need and only disabled when curl stops
// wanting it, so switching between reading and writing reuses the objects.
void CurlMulti::watch(curl_socket_t socket, int what)
{
    if (what == CURL_POLL_REMOVE) {
        const auto found = m_sockets.find(socket);
        if (found != m_sockets.end()) {
            dropNotifier(found->second.read);
            dropNotifier(found->second.write);
            m_sockets.erase(found);
        }
        return;
    }
    // operator[] adds an empty watch for a socket seen for the first time.
    SocketWatch &watch = m_sockets[socket];
    const auto notifier = [this, socket](QPointer<QSocketNotifier> &slot, QSocketNotifier::Type type, bool wanted,
                                         int event) {
        if (!wanted) {
            if (slot)
                slot->setEnabled(false);
            return;
        }
        if (!slot) {
            slot = new QSocketNotifier(qintptr(socket), type, this);
            // The event is captured per notifier, so read readiness reaches curl as
            // CURL_CSELECT_IN and write readiness as CURL_CSELECT_OUT.
            connect(slot, &QSocketNotifier::activated, this, [this, socket, event] { act(socket, event); });
        }
        slot->setEnabled(true);
    };
    notifier(watch.read, QSocketNotifier::Read, what & CURL_POLL_IN, CURL_CSELECT_IN);
    notifier(watch.write, QSocketNotifier::Write, what & CURL_POLL_OUT, CURL_CSELECT_OUT);
}

void CurlMulti::act(curl_socket_t socket, int events)
{
    // Does nothing once closeIdleConnections() has dropped the multi handle.
    if (!m_multi)
        return;
    // A reply told of its end may let go of the last hold on this object.
    const std::shared_ptr<CurlMulti> keep = shared_from_this();
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    reportDone();
}

// Each finished handle is removed from curl and from the map before transferDone() runs. The reply
// therefore sees a detached transfer and may start a new one on this same multi.
void CurlMulti::reportDone()
{
    // Collected first: a reply told of its end may end, start or delete others.
    QList<std::pair<CURL *, CURLcode>> done;
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg == CURLMSG_DONE)
            done.append({message->easy_handle, message->data.result});
    }
    for (const auto &[easy, result] : std::as_const(done)) {
        CurlHttpReply *reply = m_transfers.value(easy);
        // A reply told of its end earlier in the list may have removed this handle meanwhile.
        if (!reply)
            continue;
        remove(easy);
        reply->transferDone(easy, result);
    }
}

void CurlMulti::closeIdleConnections()
{
    if (!m_multi || !m_transfers.isEmpty())
        return;
    // The connection cache goes with the multi handle; TLS sessions stay in the share handle for the next.
    curl_multi_cleanup(std::exchange(m_multi, nullptr));
    // With the multi handle gone, every remaining watch is dropped and m_timeout stopped; a later
    // add() builds a fresh multi handle and fresh notifiers.
    for (auto &[socket, watch] : m_sockets) {
        dropNotifier(watch.read);
        dropNotifier(watch.write);
    }
    m_sockets.clear();
    m_timeout.stop();
}
