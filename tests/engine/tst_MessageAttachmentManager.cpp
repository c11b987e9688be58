/*
 * Drives MessageAttachmentManager with a fake front-application source and a clock that reads the
 * m_now member. It checks how the manager holds pending images and captured texts. Images are
 * stored as JPEG with a source name, the front application's identifier and the current time.
 * Removal ignores out-of-range indices, clearAll and restore replace both lists, and the message
 * and preview forms copy data under fresh identifiers. QSignalSpy counts check that each change is
 * announced once and that untouched lists stay silent; init builds a new manager before each test,
 * so no state carries over.
 */
#include "platform/AppIdentity.h"
#include "engine/MessageAttachmentManager.h"
#include "platform/FrontApplication.h"

#include <QSignalSpy>
#include <QTest>
#include <QWindow>

namespace {

class FakeFrontApplication : public FrontApplication {
public:
    // Returns whatever the test put in id, so a test can pose as any front application or as none.
    std::optional<QString> identifier() override { return id; }
    std::optional<QString> id;
};

// A fixed UTC time, so timestamps compare exactly.
const QDateTime t0 = QDateTime(QDate(2025, 1, 5), QTime(15, 4, 5), Qt::UTC);

QImage solidImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

CapturedText text(const QString &body, const QDateTime &when)
{
    // Fills the body, source name, identifier and time in that order; every text made here names
    // "Editor" as its source.
    return {body, QStringLiteral("Editor"), QStringLiteral("org.example.Editor"), when};
}

}

class MessageAttachmentManagerTest : public QObject {
    Q_OBJECT
private:
    FakeFrontApplication m_front;
    QDateTime m_now;
    std::unique_ptr<MessageAttachmentManager> m_manager;

    // Adds an image stamped at the given time.
    void addImageAt(const QDateTime &when, const QString &source = QStringLiteral("Viewer"))
    {
        // The manager's clock returns m_now, so setting it first stamps the image with when.
        m_now = when;
        QVERIFY(m_manager->addImage(solidImage(4, 3), source));
    }

private Q_SLOTS:
    void init()
    {
        m_front.id = QStringLiteral("org.example.Viewer");
        m_now = t0;
        // The clock lambda reads m_now on each call, so a test changes the time just by assigning
        // it.
        m_manager = std::make_unique<MessageAttachmentManager>(m_front, [this] { return m_now; });
    }

    void addImageStoresJpegWithFrontApplicationAndTime()
    {
        QSignalSpy changed(m_manager.get(), &MessageAttachmentManager::selectedImageAttachmentsChanged);
        QVERIFY(m_manager->addImage(solidImage(40, 30), QStringLiteral("Screenshot")));
        QCOMPARE(changed.size(), 1);
        const QList<ImageAttachment> images = m_manager->selectedImageAttachments();
        QCOMPARE(images.size(), 1);
        QVERIFY(!images[0].id.isNull());
        QVERIFY(images[0].imageData.startsWith("\xFF\xD8")); // JPEG start of image
        QCOMPARE(QImage::fromData(images[0].imageData).size(), QSize(40, 30));
        // sourceApp is the name passed in, while bundleIdentifier comes from the front
        // application.
        QCOMPARE(images[0].sourceApp, QStringLiteral("Screenshot"));
        QCOMPARE(images[0].bundleIdentifier, std::optional<QString>(QStringLiteral("org.example.Viewer")));
        QCOMPARE(images[0].timestamp, t0);
    }

    void addImageWithoutFrontApplicationRecordsNone()
    {
        m_front.id.reset();
        QVERIFY(m_manager->addImage(solidImage(2, 2), QStringLiteral("Files")));
        QCOMPARE(m_manager->selectedImageAttachments().at(0).bundleIdentifier, std::nullopt);
    }

    void imageThatCannotBeEncodedIsRefused()
    {
        QSignalSpy changed(m_manager.get(), &MessageAttachmentManager::selectedImageAttachmentsChanged);
        // A null image cannot be encoded, so addImage returns false and leaves the list and its
        // signal untouched.
        QVERIFY(!m_manager->addImage(QImage(), QStringLiteral("Viewer")));
        QVERIFY(m_manager->selectedImageAttachments().isEmpty());
        QCOMPARE(changed.size(), 0);
    }

    void ownWindowActiveRecordsOwnIdentifier()
    {
        QWindow window;
        window.resize(100, 100);
        window.show();
        window.requestActivate();
        // Waits up to 10 seconds for focus, because the identifier checked below depends on the
        // window being active.
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), &window, 10000);
        // With one of the application's own windows focused, the recorded identifier is
        // AppIdentity::bundleIdentifier, not the fake's, while the passed source name is kept.
        QVERIFY(m_manager->addImage(solidImage(2, 2), QStringLiteral("Some Other App")));
        QCOMPARE(m_manager->selectedImageAttachments().at(0).bundleIdentifier,
                 std::optional<QString>(AppIdentity::bundleIdentifier));
        QCOMPARE(m_manager->selectedImageAttachments().at(0).sourceApp, QStringLiteral("Some Other App"));
    }

    void addTextKeepsItUnchanged()
    {
        QSignalSpy changed(m_manager.get(), &MessageAttachmentManager::selectedTextsChanged);
        const CapturedText captured = text(QStringLiteral("  padded\n"), t0);
        m_manager->addText(captured);
        // Adding the same text twice keeps both copies and signals twice; duplicates are not
        // merged.
        m_manager->addText(captured);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(m_manager->selectedTexts(), (QList<CapturedText>{captured, captured}));
    }

    void removal_data()
    {
        QTest::addColumn<bool>("images");
        QTest::addColumn<qsizetype>("index");
        QTest::addColumn<QStringList>("remaining");
        const QStringList all{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        for (const bool images : {true, false}) {
            const char *kind = images ? "image" : "text";
            QTest::addRow("%s first", kind) << images << qsizetype(0) << QStringList{all[1], all[2]};
            QTest::addRow("%s middle", kind) << images << qsizetype(1) << QStringList{all[0], all[2]};
            QTest::addRow("%s last", kind) << images << qsizetype(2) << QStringList{all[0], all[1]};
            // An index equal to the count, past it or negative removes nothing and leaves all
            // three entries.
            QTest::addRow("%s at count", kind) << images << qsizetype(3) << all;
            QTest::addRow("%s past end", kind) << images << qsizetype(9) << all;
            QTest::addRow("%s negative", kind) << images << qsizetype(-1) << all;
        }
    }

    // Entries are told apart by their source name.
    void removal()
    {
        QFETCH(bool, images);
        QFETCH(qsizetype, index);
        QFETCH(QStringList, remaining);
        // Each name gets one image and one text, so both lists read a, b, c before removal.
        for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
            QVERIFY(m_manager->addImage(solidImage(1, 1), name));
            m_manager->addText({QStringLiteral("text"), name, std::nullopt, t0});
        }
        QSignalSpy imagesChanged(m_manager.get(), &MessageAttachmentManager::selectedImageAttachmentsChanged);
        QSignalSpy textsChanged(m_manager.get(), &MessageAttachmentManager::selectedTextsChanged);
        if (images)
            m_manager->removeImage(index);
        else
            m_manager->removeText(index);

        QStringList imageNames, textNames;
        for (const ImageAttachment &a : m_manager->selectedImageAttachments())
            imageNames << a.sourceApp;
        for (const CapturedText &t : m_manager->selectedTexts())
            textNames << t.sourceApp;
        const QStringList all{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        QCOMPARE(images ? imageNames : textNames, remaining);
        // The list not targeted must stay a, b, c.
        QCOMPARE(images ? textNames : imageNames, all);
        // A signal is expected only when something was removed, that is when fewer than three
        // entries remain.
        const int expectedSignals = remaining.size() < 3 ? 1 : 0;
        QCOMPARE((images ? imagesChanged : textsChanged).size(), expectedSignals);
        QCOMPARE((images ? textsChanged : imagesChanged).size(), 0);
    }

    void clearAllEmptiesBothLists()
    {
        addImageAt(t0);
        m_manager->addText(text(QStringLiteral("x"), t0));
        QSignalSpy imagesChanged(m_manager.get(), &MessageAttachmentManager::selectedImageAttachmentsChanged);
        QSignalSpy textsChanged(m_manager.get(), &MessageAttachmentManager::selectedTextsChanged);
        m_manager->clearAll();
        QVERIFY(m_manager->selectedImageAttachments().isEmpty());
        QVERIFY(m_manager->selectedTexts().isEmpty());
        // Each list signals exactly once, even though each held only one entry.
        QCOMPARE(imagesChanged.size(), 1);
        QCOMPARE(textsChanged.size(), 1);
    }

    void messageFormsCopyDataWithNewIdentifiers()
    {
        QVERIFY(m_manager->messageImages().isEmpty());
        QVERIFY(m_manager->messageTexts().isEmpty());
        addImageAt(t0, QStringLiteral("First"));
        addImageAt(t0.addSecs(1), QStringLiteral("Second"));
        m_manager->addText(text(QStringLiteral("quoted"), t0.addSecs(2)));

        const QList<ImageAttachment> pending = m_manager->selectedImageAttachments();
        const QList<MessageImage> images = m_manager->messageImages();
        QCOMPARE(images.size(), 2);
        for (qsizetype i = 0; i < images.size(); ++i) {
            QVERIFY(!images[i].id.isNull());
            // Message forms carry fresh identifiers, distinct from the pending ones, while the
            // data, source, identifier and time are copied.
            QVERIFY(images[i].id != pending[i].id);
            QCOMPARE(images[i].imageData, pending[i].imageData);
            QCOMPARE(images[i].sourceApp, pending[i].sourceApp);
            QCOMPARE(images[i].bundleIdentifier, pending[i].bundleIdentifier);
            QCOMPARE(images[i].timestamp, pending[i].timestamp);
        }
        const QList<MessageText> texts = m_manager->messageTexts();
        QCOMPARE(texts.size(), 1);
        QVERIFY(!texts[0].id.isNull());
        QCOMPARE(texts[0].text, QStringLiteral("quoted"));
        QCOMPARE(texts[0].sourceApp, QStringLiteral("Editor"));
        QCOMPARE(texts[0].bundleIdentifier, std::optional<QString>(QStringLiteral("org.example.Editor")));
        QCOMPARE(texts[0].timestamp, t0.addSecs(2));
        // A second call gives the text another identifier, so identifiers are made anew on each
        // call.
        QVERIFY(m_manager->messageTexts()[0].id != texts[0].id);
    }

    void restoreReplacesPendingAttachments()
    {
        addImageAt(t0, QStringLiteral("Old"));
        m_manager->addText(text(QStringLiteral("old"), t0));
        Message message;
        message.id = QUuid::createUuid();
        const QDateTime first = t0.addDays(-1);
        message.images = {MessageImage{QUuid::createUuid(), "jpeg-1", QStringLiteral("A"), std::nullopt, first},
                          MessageImage{QUuid::createUuid(), "jpeg-2", QStringLiteral("B"),
                                       QStringLiteral("org.example.B"), first.addSecs(5)}};

        // restore drops the old pending image and text and takes the message's images under new
        // identifiers.
        m_manager->restore(message);
        const QList<ImageAttachment> images = m_manager->selectedImageAttachments();
        QCOMPARE(images.size(), 2);
        QVERIFY(m_manager->selectedTexts().isEmpty());
        for (qsizetype i = 0; i < 2; ++i) {
            QVERIFY(images[i].id != message.images[i].id);
            QCOMPARE(images[i].imageData, message.images[i].imageData);
            QCOMPARE(images[i].sourceApp, message.images[i].sourceApp);
            QCOMPARE(images[i].bundleIdentifier, message.images[i].bundleIdentifier);
            QCOMPARE(images[i].timestamp, message.images[i].timestamp);
        }

        message.images.clear();
        message.texts = {MessageText{QUuid::createUuid(), QStringLiteral("t"), QStringLiteral("C"), std::nullopt, first}};
        // A message without images leaves the image list empty instead of keeping the previous
        // images, and its text becomes a CapturedText without an id.
        m_manager->restore(message);
        QVERIFY(m_manager->selectedImageAttachments().isEmpty());
        QCOMPARE(m_manager->selectedTexts(),
                 (QList<CapturedText>{{QStringLiteral("t"), QStringLiteral("C"), std::nullopt, first}}));
    }

    // No attachments give no preview elements.
    void previewElementsEmpty() { QVERIFY(m_manager->previewElements().isEmpty()); }

    void previewElementsNewestFirstImagesBeforeTextsOnTies()
    {
        m_manager->addText(text(QStringLiteral("t0"), t0));       // text 0
        addImageAt(t0.addSecs(10));                               // image 0: newest
        addImageAt(t0);                                           // image 1: ties with text 0
        m_manager->addText(text(QStringLiteral("t1"), t0.addSecs(5))); // text 1
        m_manager->addText(text(QStringLiteral("t2"), t0));       // text 2: ties

        using T = PreviewElementType;
        // Sorted newest first: image 0 at +10 s, then text 1 at +5 s, then the three at t0. Among
        // those three, image 1 comes before texts 0 and 2, and the texts keep their insertion
        // order.
        const QList<std::pair<T, qsizetype>> expected{
            {T::Image, 0}, {T::Text, 1}, {T::Image, 1}, {T::Text, 0}, {T::Text, 2}};
        const QList<PreviewElement> first = m_manager->previewElements();
        const QList<PreviewElement> second = m_manager->previewElements();
        QCOMPARE(first.size(), expected.size());
        QCOMPARE(second.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(first[i].type, expected[i].first);
            QCOMPARE(first[i].index, std::optional<qsizetype>(expected[i].second));
            QCOMPARE(second[i].type, first[i].type);
            QCOMPARE(second[i].index, first[i].index);
            // Each call builds elements with new ids, although their type and index repeat.
            QVERIFY(second[i].id != first[i].id);
        }
        QCOMPARE(first[0].timestamp, t0.addSecs(10));
        QCOMPARE(first[4].timestamp, t0);
    }
};

QTEST_MAIN(MessageAttachmentManagerTest)
#include "tst_MessageAttachmentManager.moc"
