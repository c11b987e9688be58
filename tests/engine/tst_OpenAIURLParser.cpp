#include "engine/OpenAIURLParser.h"

#include <QTest>

using Result = OpenAIURLParser::Result;
Q_DECLARE_METATYPE(std::optional<QString>)

class OpenAIURLParserTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("baseURL");
        QTest::addColumn<std::optional<QString>>("proxyPath");
        QTest::addColumn<std::optional<QString>>("overrideVersion");
        const std::optional<QString> none;
        const std::optional<QString> empty = QString();

        QTest::newRow("host and port, no scheme") << "myhost:8080" << "https://myhost:8080" << none << none;
        QTest::newRow("local server with /v1/")
            << "http://localhost:11434/v1/" << "http://localhost:11434" << std::optional<QString>("v1") << empty;
        QTest::newRow("longer path") << "https://example.com/api/proxy/v1" << "https://example.com"
                                     << std::optional<QString>("api/proxy/v1") << empty;
        QTest::newRow("spaces and trailing slashes")
            << "  \thttps://example.com/api/proxy/v1///  \n" << "https://example.com"
            << std::optional<QString>("api/proxy/v1") << empty;
        QTest::newRow("http kept") << "http://example.com" << "http://example.com" << none << none;
        QTest::newRow("empty segments dropped")
            << "https://example.com//a//b" << "https://example.com" << std::optional<QString>("a/b") << empty;
        QTest::newRow("user information dropped")
            << "https://user:secret@example.com:8443/v1" << "https://example.com:8443"
            << std::optional<QString>("v1") << empty;
        QTest::newRow("query after path") << "https://example.com/v1?api-version=2" << "https://example.com"
                                          << std::optional<QString>("v1?api-version=2") << empty;
        QTest::newRow("query alone is no path")
            << "https://example.com/?key=1" << "https://example.com" << std::optional<QString>("?key=1") << none;
        QTest::newRow("not a URL comes back trimmed")
            << "  not a url//  " << "not a url//" << none << none;
        QTest::newRow("no host comes back trimmed") << " file:///tmp/x/ " << "file:///tmp/x/" << none << none;
        QTest::newRow("bad port comes back trimmed") << "example.com:99999/" << "example.com:99999/" << none << none;
        QTest::newRow("empty") << "   " << "" << none << none;
    }

    void parse()
    {
        QFETCH(QString, input);
        QFETCH(QString, baseURL);
        QFETCH(std::optional<QString>, proxyPath);
        QFETCH(std::optional<QString>, overrideVersion);
        const Result result = OpenAIURLParser::parse(input);
        QCOMPARE(result.baseURL, baseURL);
        QCOMPARE(result.proxyPath, proxyPath);
        QCOMPARE(result.overrideVersion, overrideVersion);
    }
};

QTEST_GUILESS_MAIN(OpenAIURLParserTest)
#include "tst_OpenAIURLParser.moc"
