/*
 * Checks that HttpClient picks its proxy from the proxy environment variables the way curl reads
 * them. Each data row sets some variables, chooses how the provider's URL names its host, and
 * chooses how the local test proxy behaves. The test function sends one POST through a fresh
 * client. It then compares three outcomes: the error text, the request line the proxy saw (none
 * when the request went direct), and whether the provider itself got the request. init and cleanup
 * clear every proxy variable so rows cannot affect each other, and initTestCase sets up
 * certificate trust once for the https rows.
 */
#include "platform/HttpClient.h"

#include "platform/HttpReply.h"
#include "platform/HttpRequest.h"
#include "support/RawHttpServer.h"
#include "support/TestCertificateAuthority.h"
#include "support/TestHttpProxy.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

using ProxyMode = TestHttpProxy::Mode;
using Variables = QList<std::pair<QByteArray, QByteArray>>;

// A name that no resolver knows: only the test's proxy reaches it (at 127.0.0.1).
const QString providerName = QStringLiteral("kivo-provider.invalid");

// Every name that init clears. HTTP_PROXY is listed even though a row shows it is not read, so a
// value left by the shell cannot steer any row.
const QList<QByteArray> proxyVariables{"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                       "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// How the test reaches its provider.
// A name under localhost is loopback to curl, without a resolver.
enum class Target { HttpByName, HttpsByName, HttpByAddress, HttpsByAddress, HttpByLocalhost, HttpUnderLocalhost };

}

// Requests take the proxy the environment names, as curl and other Linux programs read it; a plain-http
// provider is forwarded, an https one tunnelled; no_proxy sends hosts direct; a proxy's refusal names it.
class HttpClientProxiesTest : public QObject {
    Q_OBJECT
private:
    // Kept for the whole test case; it issues the one server configuration that every https row
    // uses.
    std::unique_ptr<TestCertificateAuthority> m_authority;
    QSslConfiguration m_server;

private Q_SLOTS:
    void initTestCase()
    {
        m_authority = std::make_unique<TestCertificateAuthority>();
        // Trusting the authority in this process lets the client verify the test provider's
        // certificate in the https rows.
        m_authority->trustInThisProcess();
        m_server = m_authority->issue({providerName, QStringLiteral("127.0.0.1")});
    }

    void init()
    {
        // Clears all eight names in both cases, since each row sets only some of them and any
        // others would change where the request goes.
        for (const QByteArray &name : proxyVariables)
            qunsetenv(name.constData());
    }

    // Clearing again after each row keeps its variables out of the next row and out of any later
    // test function.
    void cleanup() { init(); }

    void theEnvironmentSaysWhichProxy_data()
    {
        QTest::addColumn<Variables>("variables");
        QTest::addColumn<Target>("target");
        QTest::addColumn<ProxyMode>("mode");
        // The request line the proxy got ("%1" is the provider's port); empty: the request went direct.
        QTest::addColumn<QString>("proxied");
        // The expected error text, with PROXY replaced by the proxy's address before comparing;
        // empty means the request succeeded.
        QTest::addColumn<QString>("error");
        // Each variable value may carry this word; the test function replaces it with the running
        // proxy's address, which is only known once the proxy has started.
        const QByteArray proxy = "PROXY";
        // Forwarding: the proxy sees the whole absolute URL in the POST line.
        const QString forwarded = QStringLiteral("POST http://kivo-provider.invalid:%1/v1/chat/completions HTTP/1.1");
        // Tunnelling: the proxy sees only CONNECT with host and port, never the path.
        const QString tunnelled = QStringLiteral("CONNECT kivo-provider.invalid:%1 HTTP/1.1");
        const QString asksForPassword =
            QStringLiteral("The proxy PROXY asks for a user name and password (407 Proxy Authentication Required).");
        const auto row = [](const char *name, const Variables &variables, Target target, ProxyMode mode,
                            const QString &proxied, const QString &error) {
            QTest::newRow(name) << variables << target << mode << proxied << error;
        };
        row("http_proxy forwards a plain-http provider", {{"http_proxy", proxy}}, Target::HttpByName,
            ProxyMode::Open, forwarded, "");
        row("https_proxy tunnels an https provider", {{"https_proxy", proxy}}, Target::HttpsByName, ProxyMode::Open,
            tunnelled, "");
        row("HTTPS_PROXY in capitals", {{"HTTPS_PROXY", proxy}}, Target::HttpsByName, ProxyMode::Open, tunnelled, "");
        row("all_proxy for plain http", {{"all_proxy", proxy}}, Target::HttpByName, ProxyMode::Open, forwarded, "");
        row("ALL_PROXY for https", {{"ALL_PROXY", proxy}}, Target::HttpsByName, ProxyMode::Open, tunnelled, "");
        row("a URL with a scheme", {{"https_proxy", "http://" + proxy}}, Target::HttpsByName, ProxyMode::Open,
            tunnelled, "");
        // This mode refuses a tunnel to the provider's port, yet plain http still goes through,
        // because forwarding sends no CONNECT.
        row("plain http is forwarded where CONNECT is allowed to 443 only", {{"http_proxy", proxy}},
            Target::HttpByName, ProxyMode::ConnectOnlyTo443, forwarded, "");
        // Rows that expect a direct request reach the provider by address or by localhost, so the
        // request can still arrive with no proxy; an empty request line shows the proxy was
        // skipped.
        row("http_proxy does not carry https", {{"http_proxy", proxy}}, Target::HttpsByAddress, ProxyMode::Open, "",
            "");
        row("HTTP_PROXY in capitals is not read", {{"HTTP_PROXY", proxy}}, Target::HttpByAddress, ProxyMode::Open, "",
            "");
        // localhost is named exactly here and with a leading dot in the next row; both send the
        // request direct.
        row("no_proxy names the host", {{"http_proxy", proxy}, {"no_proxy", "localhost"}}, Target::HttpByLocalhost,
            ProxyMode::Open, "", "");
        row("NO_PROXY with a leading dot", {{"http_proxy", proxy}, {"NO_PROXY", ".localhost"}}, Target::HttpByLocalhost,
            ProxyMode::Open, "", "");
        row("no_proxy names a domain of the host", {{"http_proxy", proxy}, {"no_proxy", "example.org,localhost"}},
            Target::HttpUnderLocalhost, ProxyMode::Open, "", "");
        // Matching is by whole domain, not by the end of the text: the host's name ends with these
        // characters but is not under that domain, so the request is still forwarded.
        row("no_proxy names a name the host only ends with", {{"http_proxy", proxy}, {"no_proxy", "provider.invalid"}},
            Target::HttpByName, ProxyMode::Open, forwarded, "");
        row("no_proxy names the address", {{"http_proxy", proxy}, {"no_proxy", "example.org 127.0.0.1"}},
            Target::HttpByAddress, ProxyMode::Open, "", "");
        row("no_proxy names a range", {{"https_proxy", proxy}, {"no_proxy", "10.0.0.0/8,127.0.0.0/8"}},
            Target::HttpsByAddress, ProxyMode::Open, "", "");
        row("no_proxy is a star", {{"all_proxy", proxy}, {"no_proxy", "*"}}, Target::HttpByAddress, ProxyMode::Open,
            "", "");
        // None of these entries covers the provider's name, so the proxy still forwards the
        // request.
        row("no_proxy names other hosts only", {{"http_proxy", proxy}, {"no_proxy", "127.0.0.2,10.0.0.0/8,host.invalid"}},
            Target::HttpByName, ProxyMode::Open, forwarded, "");
        row("a proxy that asks for a password, forwarding", {{"http_proxy", proxy}}, Target::HttpByName,
            ProxyMode::AsksForAuthentication, forwarded, asksForPassword);
        row("a proxy that asks for a password, tunnelling", {{"https_proxy", proxy}}, Target::HttpsByName,
            ProxyMode::AsksForAuthentication, tunnelled, asksForPassword);
        // The user name and password in the proxy URL are sent, but the test function checks that
        // the error text never shows the password.
        row("a proxy that refuses the password given", {{"http_proxy", "http://kivo:proxy-secret@" + proxy}},
            Target::HttpByName, ProxyMode::AsksForAuthentication, forwarded,
            QStringLiteral("The proxy PROXY refused the user name and password given for it."));
        // A 403 answer to CONNECT is reported with the target host and the status.
        row("a proxy that refuses the tunnel", {{"https_proxy", proxy}}, Target::HttpsByName,
            ProxyMode::ConnectOnlyTo443, tunnelled,
            QStringLiteral("The proxy PROXY refused to connect to kivo-provider.invalid (status 403)."));
    }
    void theEnvironmentSaysWhichProxy()
    {
        QFETCH(Variables, variables);
        QFETCH(Target, target);
        QFETCH(ProxyMode, mode);
        QFETCH(QString, proxied);
        QFETCH(QString, error);
        TestHttpProxy proxy(mode);
        // Only the two https targets get a TLS server; every other target is plain http.
        const bool tls = target == Target::HttpsByName || target == Target::HttpsByAddress;
        const std::unique_ptr<RawHttpServer> provider =
            tls ? std::make_unique<RawHttpServer>(m_server) : std::make_unique<RawHttpServer>();
        // The provider holds one answer; rows that expect an error also expect the provider to
        // receive no request.
        provider->enqueue(RawHttpServer::ok("answered"));
        for (const auto &[name, value] : std::as_const(variables))
            qputenv(name.constData(), QByteArray(value).replace("PROXY", proxy.address()));

        QUrl url = provider->url(QStringLiteral("/v1/chat/completions"));
        // The by-address targets keep the server's own host. The by-name targets can only be
        // reached through the proxy, since that name does not resolve.
        if (target == Target::HttpByName || target == Target::HttpsByName)
            url.setHost(providerName);
        else if (target == Target::HttpByLocalhost)
            url.setHost(QStringLiteral("localhost"));
        else if (target == Target::HttpUnderLocalhost)
            url.setHost(QStringLiteral("kivo.localhost"));
        HttpRequest request;
        request.url = url;
        request.method = HttpRequest::Method::Post;
        request.body = "{}";
        request.headers = {{"Authorization", "Bearer sk-test"}};
        HttpClient client;
        std::unique_ptr<HttpReply> reply(client.send(request));
        QSignalSpy finished(reply.get(), &HttpReply::finished);
        // Waits up to 20 seconds, so a request stuck in the proxy fails here instead of hanging
        // the run.
        QVERIFY(finished.wait(20000));

        error.replace(QLatin1String("PROXY"), QString::fromLatin1(proxy.address()));
        // A successful reply compares as an empty string, which matches the empty error of the
        // success rows.
        QCOMPARE(reply->error() == HttpError::None ? QString() : reply->errorString(), error);
        QVERIFY(!reply->errorString().contains(QLatin1String("secret")));
        // A body is read only on success; after an error nothing may be readable.
        QCOMPARE(reply->readAll(), error.isEmpty() ? QByteArray("answered") : QByteArray());
        const QList<QByteArray> lines = proxy.requestLines();
        // When proxied, exactly one line means no retry or second request went through the proxy;
        // when direct, the proxy must see none.
        QCOMPARE(lines.size(), proxied.isEmpty() ? 0 : 1);
        if (!proxied.isEmpty())
            QCOMPARE(QString::fromLatin1(lines.constFirst()), proxied.arg(provider->port()));
        // The provider sees the request only when there was no error, so a proxy's refusal must
        // stop the request before it arrives.
        QCOMPARE(provider->requests().size(), error.isEmpty() ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(HttpClientProxiesTest)
#include "tst_HttpClientProxies.moc"
