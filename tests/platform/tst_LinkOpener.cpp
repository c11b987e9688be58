/*
 * Checks LinkOpener::open by installing a recorder as the desktop's URL handler for five schemes
 * and comparing the URLs it receives. A mailto link keeps its address and only its subject, body
 * and cc fields, matched in any letter case. Web links reach the handler unchanged.
 */
#include "platform/LinkOpener.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QTest>

namespace {

// The desktop's handler of every scheme, recording what it is asked to open.
class LinkRecorder : public QObject {
    Q_OBJECT
public:
    // Registers itself for each scheme, so opening a link calls open here instead of starting a
    // real program.
    LinkRecorder()
    {
        for (const QString &scheme : schemes())
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~LinkRecorder() override
    {
        for (const QString &scheme : schemes())
            QDesktopServices::unsetUrlHandler(scheme);
    }
    static QStringList schemes() { return {"http", "https", "mailto", "file", "javascript"}; }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

}

class LinkOpenerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A mailto link from an answer reaches the mail program with its address and only its subject,
    // body and cc: a mail program may attach a file named in "attach", or act on other headers.
    void mailtoKeepsItsAddressSubjectBodyAndCcOnly_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("opened");
        QTest::newRow("address only") << "mailto:someone@example.com" << "mailto:someone@example.com";
        QTest::newRow("the three fields")
            << "mailto:someone@example.com?subject=Hi%20there&body=a%26b%3Dc&cc=other@example.com"
            << "mailto:someone@example.com?subject=Hi%20there&body=a%26b%3Dc&cc=other@example.com";
        QTest::newRow("attachment") << "mailto:someone@example.com?attach=/home/user/.ssh/id_rsa&subject=keys"
                                    << "mailto:someone@example.com?subject=keys";
        // Capitals and a percent-encoded name are all dropped, so field names are compared after
        // decoding and without regard to case.
        QTest::newRow("attachments in other spellings")
            << "mailto:a@example.com?Attachment=file:///etc/passwd&ATTACH=%2Fetc%2Fshadow&%61ttach=x&body=b"
            << "mailto:a@example.com?body=b";
        QTest::newRow("other headers") << "mailto:a@example.com?bcc=spy@example.net&to=b@example.com&in-reply-to=x"
                                         "&X-Mailer=y&Subject=S"
                                       << "mailto:a@example.com?Subject=S";
        QTest::newRow("only dropped fields") << "mailto:a@example.com?attach=/etc/passwd" << "mailto:a@example.com";
        // A field without a value is kept by its name when that name is allowed.
        QTest::newRow("a field without a value") << "mailto:a@example.com?attach&cc" << "mailto:a@example.com?cc";
        // A question mark inside a value does not start a new field, so subject=y stays part of
        // the dropped attach value.
        QTest::newRow("a question mark in a value")
            << "mailto:a@example.com?attach=/x?subject=y" << "mailto:a@example.com";
        // The fragment is dropped along with everything in it.
        QTest::newRow("a fragment") << "mailto:a@example.com?subject=s#attach=/etc/passwd"
                                    << "mailto:a@example.com?subject=s";
        // The scheme is matched without regard to case and written back in lower case.
        QTest::newRow("upper-case scheme") << "MAILTO:a@example.com?attach=x&body=y" << "mailto:a@example.com?body=y";
        QTest::newRow("web links are not touched")
            << "https://example.com/a?attach=x&b=c#f" << "https://example.com/a?attach=x&b=c#f";
    }

    void mailtoKeepsItsAddressSubjectBodyAndCcOnly()
    {
        QFETCH(QString, link);
        QFETCH(QString, opened);
        LinkRecorder recorder;
        QVERIFY(LinkOpener::open(link));
        // Both overloads, the string one and the QUrl one, must hand the handler the same URL.
        QVERIFY(LinkOpener::open(QUrl(link)));
        QCOMPARE(recorder.opened.size(), 2);
        // Compared fully encoded, so escapes such as %26 in the body must be kept, not decoded.
        QCOMPARE(recorder.opened.at(0).toString(QUrl::FullyEncoded), opened);
        QCOMPARE(recorder.opened.at(1).toString(QUrl::FullyEncoded), opened);
    }
};

QTEST_MAIN(LinkOpenerTest)
#include "tst_LinkOpener.moc"
