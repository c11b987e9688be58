/*
 * Checks when ElidedLabel cuts its text with an ellipsis and when it shows a tooltip, under the
 * default rule and under ToolTip::Always. It also checks how a font change re-elides at a fixed
 * width and how the minimum size hint is derived. The data-driven test halves the label's hinted
 * width to force a cut, or sizes the label exactly to its hint so that the text fits.
 */
#include "ui/design/DesignSystem.h"
#include "ui/design/ElidedLabel.h"
#include "ui/design/PlainText.h"

#include <QTest>

class ElidedLabelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the text, whether to halve the width and whether the rule is Always, then the
    // expected elision and tooltip.
    void toolTipFollowsTheRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<bool>("always");
        QTest::addColumn<bool>("elided");
        QTest::addColumn<bool>("toolTip");
        const QString name = QStringLiteral("a-rather-long-model-name");
        QTest::newRow("fits, shown when cut") << name << false << false << false << false;
        QTest::newRow("cut, shown when cut") << name << true << false << true << true;
        QTest::newRow("fits, shown always") << name << false << true << false << true;
        QTest::newRow("cut, shown always") << name << true << true << true << true;
        // A line break is shown as a space, so the text fits on one line and displayedText never
        // contains a newline.
        QTest::newRow("line break fits as a space") << QStringLiteral("two\nlines") << false << false << false << false;
        // Tags repeated eight times are shown as literal characters, and halving the width cuts
        // them.
        QTest::newRow("markup stays text") << QStringLiteral("<b>x</b>").repeated(8) << true << false << true << true;
    }
    void toolTipFollowsTheRule()
    {
        QFETCH(QString, text);
        QFETCH(bool, narrow);
        QFETCH(bool, always);
        QFETCH(bool, elided);
        QFETCH(bool, toolTip);
        ElidedLabel label(DesignSystem::Colors::secondary);
        if (always)
            label.setToolTipRule(ElidedLabel::ToolTip::Always);
        label.setText(text);
        label.show();
        // sizeHint is read after setText and show, so it reflects the full text in the current
        // font.
        label.resize(narrow ? label.sizeHint().width() / 2 : label.sizeHint().width(), label.sizeHint().height());
        QCOMPARE(label.isElided(), elided);
        QCOMPARE(label.displayedText().endsWith(u'…'), elided);
        QVERIFY(!label.displayedText().contains(u'\n'));
        // The tooltip goes through PlainText::toolTip, while accessibleName keeps the raw text in
        // every row.
        QCOMPARE(label.toolTip(), toolTip ? PlainText::toolTip(text) : QString());
        QCOMPARE(label.accessibleName(), text);
    }

    void aLargerFontCutsTheTextAtTheSameWidth()
    {
        ElidedLabel label(DesignSystem::Colors::primary);
        label.setFont(DesignSystem::systemFont(10));
        label.setText(QStringLiteral("Provider name"));
        label.show();
        label.resize(label.sizeHint());
        QVERIFY(label.toolTip().isEmpty());
        // Doubling the font at an unchanged width elides at once, without a resize, and the
        // tooltip appears.
        label.setFont(DesignSystem::systemFont(20));
        QVERIFY(label.isElided());
        QCOMPARE(label.toolTip(), PlainText::toolTip(QStringLiteral("Provider name")));
        // The height hint follows one line of the new font.
        QCOMPARE(label.sizeHint().height(), label.fontMetrics().height());
    }

    void minimumKeepsAFewLettersButNeverExceedsTheText()
    {
        ElidedLabel label(DesignSystem::Colors::primary);
        label.setText(QStringLiteral("A name long enough to be cut"));
        // The minimum width is the advance of "Mm…": two letters plus the ellipsis.
        const int few = label.fontMetrics().horizontalAdvance(QStringLiteral("Mm…"));
        QCOMPARE(label.minimumSizeHint().width(), few);
        label.setText(QStringLiteral("i"));
        // For text narrower than that, the minimum is capped at the text's full width.
        QCOMPARE(label.minimumSizeHint().width(), label.sizeHint().width());
        QVERIFY(label.minimumSizeHint().width() < few);
    }
};

QTEST_MAIN(ElidedLabelTest)
#include "tst_ElidedLabel.moc"
