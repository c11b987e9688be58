/*
 * Tests AttachmentsPreviewView, the strip of tiles for pending attachments, against a ChatFixture
 * whose view model owns the MessageAttachmentManager. Each test builds a fresh fixture and a
 * 400-wide window holding the strip at stripHeight. Changes go through the manager, added one at a
 * time or restored from a Message. tileNames() reads the strip back, naming texts by content and
 * images by source. The tests cover newest-first order, removal by mouse and keyboard,
 * accessibility, undecodable images, tiles kept across unrelated model changes, sending, and wheel
 * scrolling.
 */
#include "engine/ImageHelpers.h"
#include "engine/MessageAttachmentManager.h"
#include "support/ChatFixture.h"
#include "ui/attachments/AttachmentRemoveButton.h"
#include "ui/chat/AttachmentsPreviewView.h"
#include "ui/attachments/ImagePreviewCell.h"
#include "ui/attachments/TextPreviewCell.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace {
// A fixed reference time. Rows add seconds to it to set their order.
const QDateTime t0 = QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0));

QImage solidImage(int width, int height, QColor color = Qt::red)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

MessageImage messageImage(const QByteArray &data, const QString &source, const QDateTime &time)
{
    // A fresh UUID per call keeps two images with the same data and time distinct.
    return {QUuid::createUuid(), data, source, std::nullopt, time};
}

MessageText messageText(const QString &text, const QDateTime &time)
{
    return {QUuid::createUuid(), text, QStringLiteral("Editor"), std::nullopt, time};
}

// Pending images are held as JPEG bytes at quality 0.7, the form built here.
QByteArray jpeg(const QImage &image)
{
    return *ImageHelpers::jpegData(image, 0.7);
}
}

class AttachmentsPreviewViewTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ChatFixture> m_chat;
    std::unique_ptr<QWidget> m_window;
    AttachmentsPreviewView *m_strip = nullptr;

    MessageAttachmentManager &attachments() { return m_chat->viewModel.attachments(); }

    // Makes the message's images and texts the pending attachments, keeping their times.
    void restore(const QList<MessageImage> &images, const QList<MessageText> &texts)
    {
        Message message;
        message.images = images;
        message.texts = texts;
        // restore keeps the times given, so rows decide the order exactly. addImage, by contrast,
        // takes no time.
        attachments().restore(message);
    }

    QStringList tileNames() const
    {
        QStringList names;
        for (AttachmentTile *tile : m_strip->tiles()) {
            // Texts are named by content and images by source application, e.g. "text:later" or
            // "image:A".
            if (auto *text = qobject_cast<TextPreviewCell *>(tile))
                names << QStringLiteral("text:") + text->capturedText().text;
            else
                names << QStringLiteral("image:") + tile->sourceApp().value_or(QString());
        }
        return names;
    }

private Q_SLOTS:
    void init()
    {
        m_chat = std::make_unique<ChatFixture>();
        m_window = std::make_unique<QWidget>();
        m_window->resize(400, 200);
        m_strip = new AttachmentsPreviewView(m_chat->viewModel, m_window.get());
        // The height is fixed here, and the first test checks that the strip has stripHeight once
        // shown.
        m_strip->setGeometry(0, 0, 400, AttachmentsPreviewView::stripHeight);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        // The window goes first, so the strip, built on the fixture's view model, is gone before
        // that view model is.
        m_window.reset();
        m_chat.reset();
    }

    void takesNoSpaceUntilSomethingIsPending()
    {
        // Hidden and without tiles while nothing is pending. One image shows the strip, and
        // clearAll hides it again.
        QVERIFY(m_strip->isHidden());
        QVERIFY(m_strip->tiles().isEmpty());
        QVERIFY(attachments().addImage(solidImage(40, 30), QStringLiteral("Viewer")));
        QVERIFY(m_strip->isVisible());
        QCOMPARE(m_strip->height(), AttachmentsPreviewView::stripHeight);
        QCOMPARE(m_strip->tiles().size(), 1);
        attachments().clearAll();
        QVERIFY(m_strip->isHidden());
        QVERIFY(m_strip->tiles().isEmpty());
    }

    void showsNewestFirst_data()
    {
        QTest::addColumn<QList<MessageImage>>("images");
        QTest::addColumn<QList<MessageText>>("texts");
        QTest::addColumn<QStringList>("order");
        const QByteArray data = jpeg(solidImage(8, 8));
        QTest::newRow("text after image") << QList{messageImage(data, "A", t0)}
                                          << QList{messageText("later", t0.addSecs(1))}
                                          << QStringList{"text:later", "image:A"};
        QTest::newRow("image after text") << QList{messageImage(data, "A", t0.addSecs(1))}
                                          << QList{messageText("earlier", t0)}
                                          << QStringList{"image:A", "text:earlier"};
        // At equal times, images come before texts.
        QTest::newRow("same time: images before texts")
            << QList{messageImage(data, "A", t0)} << QList{messageText("x", t0)} << QStringList{"image:A", "text:x"};
        // Added within one clock tick: the later addition is the newer one.
        QTest::newRow("same time: later additions first")
            << QList{messageImage(data, "A", t0), messageImage(data, "B", t0)}
            << QList{messageText("x", t0), messageText("y", t0)}
            << QStringList{"image:B", "image:A", "text:y", "text:x"};
        // Newest first across both kinds: y at +3, B at +2, x at +1, A at 0.
        QTest::newRow("interleaved") << QList{messageImage(data, "A", t0), messageImage(data, "B", t0.addSecs(2))}
                                     << QList{messageText("x", t0.addSecs(1)), messageText("y", t0.addSecs(3))}
                                     << QStringList{"text:y", "image:B", "text:x", "image:A"};
    }
    void showsNewestFirst()
    {
        QFETCH(QList<MessageImage>, images);
        QFETCH(QList<MessageText>, texts);
        QFETCH(QStringList, order);
        restore(images, texts);
        QCOMPARE(tileNames(), order);
    }

    void picksAddedInQuickSuccessionShowNewestFirst()
    {
        // Two additions within the same clock tick still put the second one first.
        QVERIFY(attachments().addImage(solidImage(10, 10), QStringLiteral("first")));
        QVERIFY(attachments().addImage(solidImage(10, 10), QStringLiteral("second")));
        QCOMPARE(tileNames(), (QStringList{"image:second", "image:first"}));
    }

    void removingATileRemovesExactlyThatAttachment()
    {
        const QByteArray data = jpeg(solidImage(8, 8));
        restore({messageImage(data, "A", t0), messageImage(data, "B", t0.addSecs(1))},
                {messageText("x", t0.addSecs(2)), messageText("y", t0.addSecs(3))});
        QCOMPARE(tileNames(), (QStringList{"text:y", "text:x", "image:B", "image:A"}));

        // The order is y, x, B, A, so tile 2 is image B. Removing it leaves A as the only image.
        QTest::mouseClick(m_strip->tiles().at(2)->removeButton(), Qt::LeftButton);
        QCOMPARE(attachments().selectedImageAttachments().size(), 1);
        QCOMPARE(attachments().selectedImageAttachments().first().sourceApp, QStringLiteral("A"));
        // Tile 1 is now text x, which leaves y.
        QTest::mouseClick(m_strip->tiles().at(1)->removeButton(), Qt::LeftButton);
        QCOMPARE(attachments().selectedTexts().size(), 1);
        QCOMPARE(attachments().selectedTexts().first().text, QStringLiteral("y"));
        QCOMPARE(tileNames(), (QStringList{"text:y", "image:A"}));
        // Removal must not open the preview of the tile that moved into place.
        QVERIFY(!m_strip->tiles().first()->showPreview());
    }

    // By keyboard alone: each tile is a Tab stop with a ring, Return opens its preview (Escape closes it and
    // the keyboard is back on the tile), Delete takes it off and the keyboard goes to the tile in its place,
    // else the one before, else focusLeft() tells that none is left. Screen readers hear buttons named after
    // the attachments, with a press and a remove action.
    void tilesWorkByKeyboard()
    {
        const QByteArray data = jpeg(solidImage(8, 8));
        restore({messageImage(data, "A", t0), messageImage(data, "B", t0.addSecs(1))}, {messageText("x", t0.addSecs(2))});
        // Keyboard focus needs an active window.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QCOMPARE(tileNames(), (QStringList{"text:x", "image:B", "image:A"}));
        QSignalSpy focusLeft(m_strip, &AttachmentsPreviewView::focusLeft);
        for (AttachmentTile *tile : m_strip->tiles()) {
            QVERIFY(tile->focusPolicy() & Qt::TabFocus);
            QAccessibleInterface *button = QAccessible::queryAccessibleInterface(tile);
            QCOMPARE(button->role(), QAccessible::Button);
            QVERIFY(!button->text(QAccessible::Name).isEmpty());
            QVERIFY(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
            QVERIFY(button->actionInterface()->actionNames().contains(QStringLiteral("Remove")));
            QVERIFY(!tile->removeButton()->accessibleName().isEmpty());
        }
        QCOMPARE(QAccessible::queryAccessibleInterface(m_strip->tiles().at(1))->text(QAccessible::Name),
                 QStringLiteral("Image from B"));

        AttachmentTile *middle = m_strip->tiles().at(1);
        // The focus ring must change the pixels drawn.
        const QImage unfocused = middle->grab().toImage();
        middle->setFocus(Qt::TabFocusReason);
        QVERIFY(middle->hasFocus());
        QVERIFY(middle->grab().toImage() != unfocused);
        QTest::keyClick(middle, Qt::Key_Return);
        QTRY_VERIFY(middle->showPreview());
        QTest::keyClick(middle->popover(), Qt::Key_Escape);
        QTRY_VERIFY(!middle->showPreview());
        // After Escape, focus is back on the tile that opened the preview.
        QTRY_COMPARE(QApplication::focusWidget(), middle);

        // Deleting B moves focus to A, which has taken B's index 1.
        QTest::keyClick(middle, Qt::Key_Delete);
        QCOMPARE(tileNames(), (QStringList{"text:x", "image:A"}));
        QCOMPARE(QApplication::focusWidget(), m_strip->tiles().at(1));
        // Deleting A, the last tile, moves focus to the one before it, text x at index 0.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QCOMPARE(tileNames(), QStringList{"text:x"});
        QCOMPARE(QApplication::focusWidget(), m_strip->tiles().at(0));
        QCOMPARE(focusLeft.count(), 0);
        // Backspace removes as well. With no tile left, focusLeft is emitted once.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QVERIFY(m_strip->tiles().isEmpty());
        QCOMPARE(focusLeft.count(), 1);
    }

    void equalTextsAreRemovedOneAtATime()
    {
        const MessageText same = messageText("same", t0);
        // The same MessageText twice, identifier included. A single removal must take only one of
        // them.
        restore({}, {same, same, messageText("other", t0.addSecs(1))});
        QCOMPARE(m_strip->tiles().size(), 3);
        // The order is other, same, same, so tile 1 is one of the two copies.
        QTest::mouseClick(m_strip->tiles().at(1)->removeButton(), Qt::LeftButton);
        QCOMPARE(attachments().selectedTexts().size(), 2);
        QCOMPARE(tileNames(), (QStringList{"text:other", "text:same"}));
        QTest::mouseClick(m_strip->tiles().at(1)->removeButton(), Qt::LeftButton);
        QCOMPARE(tileNames(), QStringList{"text:other"});
    }

    void anUndecodableImageStillShowsAndCanBeRemoved()
    {
        // Bytes that do not decode still give a tile, holding a null image.
        restore({messageImage("not an image", "Broken", t0)}, {});
        QCOMPARE(m_strip->tiles().size(), 1);
        auto *cell = qobject_cast<ImagePreviewCell *>(m_strip->tiles().first());
        QVERIFY(cell);
        QVERIFY(cell->image().isNull());
        QTest::mouseClick(cell->removeButton(), Qt::LeftButton);
        QVERIFY(attachments().selectedImageAttachments().isEmpty());
        // Removing the only attachment hides the strip.
        QVERIFY(m_strip->isHidden());
    }

    void tilesAndAnOpenPopoverSurviveOtherChanges()
    {
        restore({}, {messageText("kept", t0)});
        // QPointer would turn null if a rebuild deleted this tile or its popover.
        QPointer<AttachmentTile> tile = m_strip->tiles().first();
        QTest::mouseClick(tile, Qt::LeftButton);
        QVERIFY(tile->showPreview());
        QPointer<AttachmentPopover> popover = tile->popover();

        // Typing, appending an answer, streaming into a message and adding a newer text must leave
        // the existing tile and its popover in place.
        m_chat->viewModel.setNewMessageText(QStringLiteral("typing"));
        Message answer;
        answer.id = QUuid::createUuid();
        answer.role = MessageRole::Assistant;
        m_chat->viewModel.appendMessage(answer);
        m_chat->viewModel.updateMessage(0, [](Message &m) { m.content = QStringLiteral("streamed"); });
        attachments().addText({QStringLiteral("newer"), QStringLiteral("Editor"), std::nullopt, t0.addSecs(5)});

        QCOMPARE(m_strip->tiles().size(), 2);
        // The newer text comes first, and the original tile object is now at index 1.
        QCOMPARE(m_strip->tiles().at(1), tile.data());
        QVERIFY(popover);
        QVERIFY(popover->isVisible());
        QVERIFY(tile->showPreview());
    }

    void removingAnAttachmentClosesItsPopover()
    {
        restore({}, {messageText("gone", t0)});
        AttachmentTile *tile = m_strip->tiles().first();
        tile->openPreview();
        QPointer<AttachmentPopover> popover = tile->popover();
        QVERIFY(popover && popover->isVisible());
        // Removing through the manager also deletes the tile's open popover.
        attachments().removeText(0);
        QTRY_VERIFY(!popover);
    }

    void sendingMovesEverythingIntoTheUserMessage()
    {
        restore({messageImage(jpeg(solidImage(8, 8)), "A", t0)}, {messageText("x", t0)});
        // One streamed chunk is queued, so the send gets a complete answer.
        m_chat->provider.enqueue(FakeProvider::Answer::sse({FakeProvider::chunkLine(QStringLiteral("ok"))}));
        m_chat->send(QStringLiteral("look"));
        // Sending empties the strip at once, before the answer arrives.
        QVERIFY(m_strip->isHidden());
        QVERIFY(m_strip->tiles().isEmpty());
        const Message &question = m_chat->viewModel.messages().first();
        QCOMPARE(question.images.size(), 1);
        QCOMPARE(question.texts.size(), 1);
        // Waits for the answer to finish before cleanup tears the fixture down.
        QTRY_VERIFY_WITH_TIMEOUT(!m_chat->viewModel.isProcessing(), 10000);
    }

    void aVerticalWheelScrollsSidewaysAndChangesScrollBackToTheStart()
    {
        QList<MessageText> texts;
        // Twelve texts are wider than the 400-point strip, so the horizontal bar has a range.
        for (int i = 0; i < 12; ++i)
            texts.append(messageText(QString::number(i), t0.addSecs(i)));
        restore({}, texts);
        QScrollBar *bar = m_strip->scrollArea()->horizontalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // The view starts at the left end, where the newest tile is.
        QTRY_COMPARE(bar->value(), 0);

        QWidget *viewport = m_strip->scrollArea()->viewport();
        const QPointF at(20, 20);
        // An angleDelta of -240 is two notches of the vertical wheel, downward.
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        // The vertical wheel moves the horizontal bar and leaves the vertical one at 0.
        QVERIFY(bar->value() > 0);
        QCOMPARE(m_strip->scrollArea()->verticalScrollBar()->value(), 0);

        attachments().removeText(0);
        // A change to the attachments scrolls back to the start.
        QTRY_COMPARE(bar->value(), 0);
    }
};

QTEST_MAIN(AttachmentsPreviewViewTest)
#include "tst_AttachmentsPreviewView.moc"
