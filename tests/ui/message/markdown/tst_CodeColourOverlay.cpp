/*
 * Tests two static checks of CodeColourOverlay on highlighted code. plainShape gives a font only
 * when the formats keep the plain family and size, and in each such row that font must equal the
 * plain font. styledNeedLine says whether bold or italic stretches must be drawn with their line.
 * Each data row pairs a highlighted string with both expected answers.
 */
#include "ui/message/markdown/CodeColourOverlay.h"

#include <QFontDatabase>
#include <QTest>

#include <algorithm>

Q_DECLARE_METATYPE(HighlightedCode)

namespace {

QFont plainFont()
{
    // Fixed-width system font at 12 pixels, which every row treats as the plain font; coloured and
    // bold build their formats on it.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    return font;
}

// code with one format over the first occurrence of each part.
HighlightedCode formatted(const QString &code, const QList<std::pair<QString, QTextCharFormat>> &parts)
{
    HighlightedCode result{code, {}};
    // Only the first occurrence is formatted. For example, ";\tre" in "int x = 1;\treturn x;"
    // starts at 9 with size 4, so it spans the tab.
    for (const auto &[part, format] : parts)
        result.formats.append({int(code.indexOf(part)), int(part.size()), format});
    // Sorting by start keeps the formats in text order whatever order the parts were given in.
    std::sort(result.formats.begin(), result.formats.end(),
              [](const auto &a, const auto &b) { return a.start < b.start; });
    return result;
}

QTextCharFormat coloured()
{
    QTextCharFormat format;
    format.setFont(plainFont());
    format.setForeground(Qt::red);
    return format;
}

QTextCharFormat bold()
{
    QTextCharFormat format = coloured();
    format.setFontWeight(QFont::Bold);
    return format;
}

QTextCharFormat otherFamily()
{
    QTextCharFormat format;
    // A named serif family differs from the fixed-width plain font, so a row using this format
    // expects plainShape to give nothing.
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(12);
    format.setFont(font);
    return format;
}

} // namespace

class CodeColourOverlayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Colours, weight and slant are painted over the plain lines; another family or size is laid out
    // with the text. Bold or italic stretches are drawn alone, unless a tab or right-to-left text ties
    // them to their line.
    void decidesWhatIsPaintedOverThePlainLines_data()
    {
        QTest::addColumn<HighlightedCode>("code");
        QTest::addColumn<bool>("plainShape");
        QTest::addColumn<bool>("needLine");
        const QString code = QStringLiteral("int x = 1;\treturn x;");
        QTest::newRow("no formats") << HighlightedCode{code, {}} << true << false;
        QTest::newRow("colours") << formatted(code, {{QStringLiteral("int"), coloured()}}) << true << false;
        QTest::newRow("bold") << formatted(code, {{QStringLiteral("int"), bold()}}) << true << false;
        QTest::newRow("bold over a tab") << formatted(code, {{QStringLiteral(";\tre"), bold()}}) << true << true;
        QTest::newRow("colours over a tab") << formatted(code, {{QStringLiteral(";\tre"), coloured()}}) << true << false;
        // Quoted right-to-left characters beside a bold "s" make that bold stretch need its line,
        // while plain colours do not.
        const QString hebrew = QStringLiteral("s = \"\u05e9\u05dc\u05d5\u05dd\";");
        QTest::newRow("bold beside right-to-left text") << formatted(hebrew, {{QStringLiteral("s"), bold()}}) << true << true;
        QTest::newRow("colours beside right-to-left text")
            << formatted(hebrew, {{QStringLiteral("s"), coloured()}}) << true << false;
        QTest::newRow("another family beside the plain one")
            << formatted(code, {{QStringLiteral("int"), coloured()}, {QStringLiteral("return"), otherFamily()}}) << false
            << false;
    }

    void decidesWhatIsPaintedOverThePlainLines()
    {
        QFETCH(HighlightedCode, code);
        QFETCH(bool, plainShape);
        QFETCH(bool, needLine);
        const std::optional<QFont> shape = CodeColourOverlay::plainShape(code, plainFont());
        QCOMPARE(shape.has_value(), plainShape);
        if (shape) {
            QCOMPARE(*shape, plainFont());
            // styledNeedLine is checked only when plainShape gave a font, and it is given that
            // font.
            QCOMPARE(CodeColourOverlay::styledNeedLine(code, *shape), needLine);
        }
    }
};

QTEST_MAIN(CodeColourOverlayTest)
#include "tst_CodeColourOverlay.moc"
