/*
 * Tests TextPreviewCell, the tile for a captured text, and the TextPreviewPopover it opens on a
 * click. Each test gets a fresh top-level window from init. makeCell parents tiles to that window,
 * removable only when given a callback, and openPopover clicks a tile and casts its popover.
 * captured() gives every text the same source name and a fixed capture time, so labels can be
 * compared exactly. The tests cover the 200-character cut by grapheme, line breaks counted from
 * the painted pixels, the popover's labels, height and placement on screen, and the timed feedback
 * of the copy button.
 */
#include "ui/attachments/AttachmentRemoveButton.h"
#include "ui/attachments/TextPreviewCell.h"
#include "ui/attachments/TextPreviewPopover.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QtMath>

#include <functional>

namespace {
// Every capture comes from "Some Editor" at 9:41, the time the captured-at label is checked
// against.
CapturedText captured(const QString &text, const std::optional<QString> &bundleIdentifier = std::nullopt)
{
    return {text, QStringLiteral("Some Editor"), bundleIdentifier, QDateTime(QDate(2020, 2, 3), QTime(9, 41))};
}

QString repeated(const QString &unit, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += unit;
    return text;
}
}

class TextPreviewCellTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QWidget> m_window;

    // Removable when given what a removal does.
    TextPreviewCell *makeCell(const CapturedText &text, const std::function<void()> &onRemove = {})
    {
        auto *cell =
            new TextPreviewCell(text, onRemove ? AttachmentTile::Removable : AttachmentTile::Fixed, m_window.get());
        if (onRemove)
            connect(cell, &AttachmentTile::removeRequested, this, onRemove);
        cell->move(20, 20);
        cell->show();
        return cell;
    }

    TextPreviewPopover *openPopover(TextPreviewCell *cell)
    {
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(40, 50));
        return qobject_cast<TextPreviewPopover *>(cell->popover());
    }

private Q_SLOTS:
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(300, 200);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    void showsTheFirst200Characters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // The family emoji is several code points joined by zero-width joiners, the accented e is
        // a letter plus a combining mark, and the flag is two regional indicators. Each counts as
        // one character toward the 200.
        const QString family = QString::fromUtf8("👨‍👩‍👧");
        const QString accented = QStringLiteral("e\u0301");
        const QString flag = QString::fromUtf8("🇩🇪");
        QTest::newRow("short") << "hello" << "hello";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("exactly 200") << repeated("a", 200) << repeated("a", 200);
        // The text is cut at 200 with no ellipsis.
        QTest::newRow("201 cut, nothing appended") << repeated("a", 201) << repeated("a", 200);
        QTest::newRow("emoji sequences count once") << repeated(family, 201) << repeated(family, 200);
        QTest::newRow("combining marks count once") << repeated(accented, 250) << repeated(accented, 200);
        // 199 x's plus one flag make 200 characters. The second flag is dropped whole, not split
        // between its two indicators.
        QTest::newRow("flags count once") << repeated("x", 199) + flag + flag << repeated("x", 199) + flag;
        // 300 CR LF pairs count as 300 characters, so 200 pairs are kept, not 100.
        QTest::newRow("CR LF is one character") << repeated("\r\n", 300) << repeated("\r\n", 200);
    }
    void showsTheFirst200Characters()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        TextPreviewCell *cell = makeCell(captured(text));
        QCOMPARE(cell->previewText(), shown);
        // grab() also paints each row's preview text.
        cell->grab();
    }

    // The tile breaks its text where the text's lines end (LF, CR LF or CR), as well as at its width.
    void theTileKeepsTheLinesOfItsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        // Letters drawn with full-height stems, one band of ink each line.
        QTest::newRow("one line") << "HLE" << 1;
        QTest::newRow("line feeds") << "H\nL\nE" << 3;
        QTest::newRow("CR LF") << "H\r\nL\r\nE" << 3;
        QTest::newRow("CR") << "H\rL" << 2;
        // The empty line leaves no ink, so only two bands are counted for three lines.
        QTest::newRow("empty line") << "H\n\nL" << 2;
    }
    void theTileKeepsTheLinesOfItsText()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        TextPreviewCell *cell = makeCell(captured(text));
        // The bands of rows of the text area that hold ink, as drawn.
        const QImage image = cell->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        // Only the text area is scanned: from 2 points below the header down through
        // textAreaMaxHeight, and 6 points in from each side. Points are scaled by the device pixel
        // ratio, so at ratio 2 the 6-point margin is 12 pixels.
        const int top = qCeil((AttachmentTile::headerHeight + 2) * ratio);
        const int bottom = int((AttachmentTile::headerHeight + 2 + TextPreviewCell::textAreaMaxHeight) * ratio);
        const int left = int(6 * ratio);
        const int right = int((AttachmentTile::side - 6) * ratio);
        // A band ends where a few rows without ink follow (the gap between two lines).
        int bands = 0;
        // Starting above the threshold makes the first inked row open a band, as if a gap came
        // before it.
        int blankRows = 4;
        for (int y = top; y < std::min(bottom, image.height()); ++y) {
            bool ink = false;
            for (int x = left; x < right && !ink; ++x)
                ink = qGray(image.pixel(x, y)) < 190;
            // A new band opens only after at least 3 points of blank rows. Shorter gaps, such as
            // those inside a glyph, do not split a band.
            if (ink && blankRows >= int(3 * ratio))
                ++bands;
            blankRows = ink ? 0 : blankRows + 1;
        }
        QCOMPARE(bands, lines);
    }

    void theRemoveButtonRemovesWithoutOpeningThePopover()
    {
        int removed = 0;
        // pending stands for an attachment not yet sent, which can be removed, and sent for one
        // already in a message, which cannot.
        TextPreviewCell *pending = makeCell(captured("x"), [&] { ++removed; });
        TextPreviewCell *sent = makeCell(captured("x"));
        QVERIFY(!sent->removeButton());
        QVERIFY(pending->removeButton());
        QTest::mouseClick(pending->removeButton(), Qt::LeftButton);
        QCOMPARE(removed, 1);
        // The remove click must not fall through to the tile and open the popover.
        QVERIFY(!pending->showPreview());
    }

    void anUnknownApplicationShowsTheDocumentSymbol()
    {
        // With a bundle identifier the name is not tried.
        TextPreviewCell *cell = makeCell(captured("x", QStringLiteral("org.example.NotInstalled")));
        QVERIFY(!cell->hasSourceIcon());
        QCOMPARE(cell->fallbackSymbol(), QStringLiteral("doc.text"));
        // The source name is kept even though no icon was found.
        QCOMPARE(cell->sourceApp(), std::optional<QString>(QStringLiteral("Some Editor")));
    }

    void thePopoverShowsTheWholeTextWithItsSource()
    {
        // Eighty lines make the text taller than the popover allows, and the markup at the end
        // must come back as literal characters.
        const QString text = repeated("line of captured text\n", 80) + QStringLiteral("<b>not bold</b>");
        TextPreviewCell *cell = makeCell(captured(text));
        TextPreviewPopover *popover = openPopover(cell);
        QVERIFY(popover);
        QVERIFY(popover->isVisible());
        QCOMPARE(popover->findChild<QLabel *>(QStringLiteral("titleLabel"))->text(), QStringLiteral("Text from Some Editor"));
        // PlainText keeps markup in a source name from being rendered.
        QCOMPARE(popover->findChild<QLabel *>(QStringLiteral("titleLabel"))->textFormat(), Qt::PlainText);
        QCOMPARE(popover->findChild<QLabel *>(QStringLiteral("capturedAtLabel"))->text(),
                 QStringLiteral("Captured at ") + QLocale::system().toString(QTime(9, 41), QLocale::ShortFormat));
        QCOMPARE(popover->textView()->toPlainText(), text);
        QVERIFY(popover->textView()->isReadOnly());
        QVERIFY(popover->textView()->textInteractionFlags() & Qt::TextSelectableByMouse);
        // A long text makes the popover as tall as maxHeight.
        QCOMPARE(popover->height(), TextPreviewPopover::maxHeight);

        popover->close();
        QVERIFY(!cell->showPreview());
        TextPreviewPopover *small = openPopover(makeCell(captured("short")));
        // A short text gives minHeight.
        QCOMPARE(small->height(), TextPreviewPopover::minHeight);
    }

    void copyPutsTheWholeTextOnTheClipboardWithFeedback()
    {
        const QString text = repeated("z", 500);
        TextPreviewPopover *popover = openPopover(makeCell(captured(text)));
        // The spy sees both the change to copied and the change back.
        QSignalSpy copied(popover, &TextPreviewPopover::copiedToClipboardChanged);
        QVERIFY(!popover->copiedToClipboard());
        QTest::mouseClick(popover->copyButton(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        QVERIFY(popover->copiedToClipboard());
        QCOMPARE(popover->copyButton()->accessibleName(), QStringLiteral("Copied to clipboard"));
        QVERIFY(popover->copyButtonTimer().isActive());
        // The feedback comes from a single-shot timer of 1500 ms.
        QCOMPARE(popover->copyButtonTimer().interval(), 1500);
        QVERIFY(popover->copyButtonTimer().isSingleShot());

        // A second click starts the 1.5 s over.
        QTRY_VERIFY(popover->copyButtonTimer().remainingTime() <= 1000);
        QTest::mouseClick(popover->copyButton(), Qt::LeftButton);
        // More than 1000 ms left means the timer started over rather than kept running.
        QVERIFY(popover->copyButtonTimer().remainingTime() > 1000);
        QTRY_VERIFY_WITH_TIMEOUT(!popover->copiedToClipboard(), 5000);
        // Only two changes happen: on at the first click and off when the timer fires. The second
        // click, made while already copied, emits nothing.
        QCOMPARE(copied.count(), 2);
        QCOMPARE(popover->copyButton()->accessibleName(), QStringLiteral("Copy text"));
    }

    void aTileAtTheBottomOfTheScreenOpensItsPopoverAbove()
    {
        const QRect screen = m_window->screen()->availableGeometry();
        // The window is put 10 pixels above the bottom of the available area, so a popover below
        // the tile would not fit.
        m_window->move(screen.left() + 10, screen.bottom() - m_window->height() - 10);
        TextPreviewCell *cell = makeCell(captured("bottom"));
        cell->move(20, m_window->height() - cell->height() - 10);
        TextPreviewPopover *popover = openPopover(cell);
        // The popover ends above the tile's top and stays wholly on the available screen.
        QVERIFY(popover->geometry().bottom() < cell->mapToGlobal(QPoint(0, 0)).y());
        QVERIFY(screen.contains(popover->geometry()));
    }

    void reopeningAfterACopyStartsWithoutFeedback()
    {
        TextPreviewCell *cell = makeCell(captured("abc"));
        // QPointer turns null once the closed popover is deleted, which the wait below depends on.
        // The next open therefore builds a new popover.
        QPointer<TextPreviewPopover> popover = openPopover(cell);
        // copyText() sets the copied state without a click.
        popover->copyText();
        popover->close();
        QTRY_VERIFY(!popover);
        TextPreviewPopover *again = openPopover(cell);
        QVERIFY(again);
        // The new popover starts uncopied, with its timer stopped.
        QVERIFY(!again->copiedToClipboard());
        QVERIFY(!again->copyButtonTimer().isActive());
    }
};

QTEST_MAIN(TextPreviewCellTest)
#include "tst_TextPreviewCell.moc"
