/*
 * Tests SelectedPersonaCard, the card showing the currently selected persona's name and prompt.
 * make adds a persona to a fresh PersonaStoreFixture, selects it, and builds the card from that
 * persona and the store at 360 by 150. The tests check when the prompt view and the no-prompt
 * label each appear, that a long prompt scrolls inside the card at a fixed height, that the clear
 * button empties both the selection and its stored copy, and that setPersona updates the card's
 * widgets in place.
 */
#include "support/PersonaStoreFixture.h"
#include "ui/design/ElidedLabel.h"
#include "ui/design/IconButton.h"
#include "ui/settings/StyledLabel.h"
#include "ui/settings/personas/SelectedPersonaCard.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include <memory>

class SelectedPersonaCardTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<PersonaStoreFixture> m_f;
    // Declared after the fixture; cleanup still resets the card first, before the store it was
    // given.
    std::unique_ptr<SelectedPersonaCard> m_card;

    SelectedPersonaCard *make(const QString &name, const QString &prompt)
    {
        const Persona persona = m_f->add(name, prompt);
        m_f->select(persona);
        m_card = std::make_unique<SelectedPersonaCard>(persona, m_f->store);
        m_card->resize(360, 150);
        m_card->show();
        return QTest::qWaitForWindowExposed(m_card.get()) ? m_card.get() : nullptr;
    }

private Q_SLOTS:
    void init() { m_f = std::make_unique<PersonaStoreFixture>(); }
    void cleanup()
    {
        m_card.reset();
        m_f.reset();
    }

    void thePromptOrItsAbsence_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("shown");
        // Only an empty prompt shows the no-prompt label; a prompt of spaces still counts and is
        // shown as it is.
        QTest::newRow("prompt") << "Answer in <b>one</b> line." << true;
        QTest::newRow("only spaces") << "   " << true;
        QTest::newRow("empty") << "" << false;
    }
    void thePromptOrItsAbsence()
    {
        QFETCH(QString, prompt);
        QFETCH(bool, shown);
        // The name's markup and ampersand must be shown literally in the label.
        QVERIFY(make(QStringLiteral("Writer & <i>Co</i>"), prompt));
        QCOMPARE(m_card->nameLabel()->text(), QStringLiteral("Writer & <i>Co</i>"));
        QCOMPARE(m_card->promptView()->isVisible(), shown);
        QCOMPARE(m_card->noPromptLabel()->isVisible(), !shown);
        if (shown)
            QCOMPARE(m_card->promptView()->toPlainText(), prompt);
        QCOMPARE(m_card->noPromptLabel()->text(), QStringLiteral("No system prompt set"));
    }

    void aLongPromptScrollsInsideTheCardAndCanBeSelected()
    {
        QStringList lines;
        for (int i = 0; i < 30; ++i)
            lines.append(QStringLiteral("Rule %1.").arg(i));
        QVERIFY(make(QStringLiteral("Strict"), lines.join(QLatin1Char('\n'))));
        // Thirty lines leave the card at its set 150 height, so the prompt has to scroll inside
        // it.
        QCOMPARE(m_card->height(), 150);
        QPlainTextEdit *view = m_card->promptView();
        QVERIFY(view->isReadOnly());
        QTRY_VERIFY(view->verticalScrollBar()->maximum() > 0);
        view->setFocus();
        QTest::keySequence(view, QKeySequence::SelectAll);
        // Select All must cover the whole prompt, line breaks included, so the selection has the
        // same length as the joined text.
        QCOMPARE(view->textCursor().selectedText().size(), lines.join(QLatin1Char('\n')).size());
        // Typing changes nothing.
        QTest::keyClicks(view, QStringLiteral("x"));
        QCOMPARE(view->toPlainText(), lines.join(QLatin1Char('\n')));
    }

    void theClearButtonClearsTheStoredSelection()
    {
        QVERIFY(make(QStringLiteral("Writer"), QStringLiteral("w")));
        QVERIFY(m_f->storedSelection());
        IconButton *clear = m_card->clearButton();
        QCOMPARE(clear->toolTip(), QStringLiteral("Clear this persona"));
        QCOMPARE(clear->accessibleName(), QStringLiteral("Clear this persona"));
        QTest::mouseClick(clear, Qt::LeftButton);
        // The selection is gone both in the store and in what the fixture reports as stored, but
        // the persona itself stays.
        QCOMPARE(m_f->store.selectedPersona(), std::nullopt);
        QCOMPARE(m_f->storedSelection(), std::nullopt);
        QCOMPARE(m_f->store.personas().size(), 1);
    }

    void anEditedPersonaIsShownInPlace()
    {
        QVERIFY(make(QStringLiteral("Writer"), QString()));
        QPlainTextEdit *view = m_card->promptView();
        Persona changed = m_card->persona();
        changed.name = QStringLiteral("Poet");
        changed.prompt = QStringLiteral("Rhyme.");
        m_card->setPersona(changed);
        QCOMPARE(m_card->nameLabel()->text(), QStringLiteral("Poet"));
        // The same view object comes back. "Writer" had an empty prompt, so the view was hidden
        // before and is now shown and refilled in place.
        QCOMPARE(m_card->promptView(), view);
        QVERIFY(view->isVisible());
        QCOMPARE(view->toPlainText(), QStringLiteral("Rhyme."));
        QVERIFY(!m_card->noPromptLabel()->isVisible());
    }
};

QTEST_MAIN(SelectedPersonaCardTest)
#include "tst_SelectedPersonaCard.moc"
