// kivo-test-env: x11
// What one new code block costs the GUI thread: made with its code, placed and shown in a window, and
// drawn the first time and once more (into an image, so that the window system's flush is not counted).
// A streamed answer makes one such block every few kilobytes, in the same passes of the event loop as
// the frames of the window. Then what the colours cost when they come for a block drawn plain (the
// default theme's: keywords in a colour, comments in italic). Then the heap one block keeps, shown and drawn: the whole block, and the pane
// that draws its code alone.
#include "ui/design/DesignSystem.h"
#include "ui/highlight/HighlighterManager.h"
#include "ui/message/markdown/CodeBlockView.h"
#include "ui/message/markdown/CodeTextPane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QRegularExpression>

#include "BenchTools.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int blocks = 2000;
constexpr int keptBlocks = 300;

QString codeOf(int i)
{
    return QStringLiteral("int sum_%1(const std::vector<int> &values)\n{\n    int total = 0;\n"
                          "    for (int value : values)\n        total += value;\n    return total;\n}")
        .arg(i);
}


// The heap that each of keptBlocks widgets made by make() keeps once shown in the window and drawn.
template<typename Make>
double heapPerWidget(QWidget &window, Make make)
{
    QCoreApplication::processEvents();
    const double before = heapInUse();
    QList<QWidget *> kept;
    for (int i = 0; i < keptBlocks; ++i) {
        QWidget *widget = make(i);
        widget->setGeometry(0, 0, window.width(), widget->sizeHint().height());
        widget->show();
        QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
        widget->render(&image);
        kept.append(widget);
    }
    QCoreApplication::processEvents();
    const double perWidget = (heapInUse() - before) / keptBlocks;
    qDeleteAll(kept);
    return perWidget;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double lapMs(QElapsedTimer &timer)
{
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    return ms;
}

}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(400, 600);
    window.show();
    QCoreApplication::processEvents();
    std::vector<double> made, placed, drawn, drawnAgain;
    CodeBlockView *previous = nullptr;
    for (int i = 0; i < blocks; ++i) {
        const QString code = codeOf(i);
        QElapsedTimer timer;
        timer.start();
        auto *block = new CodeBlockView(&window);
        block->setCode(QStringLiteral("cpp"), code, false);
        made.push_back(lapMs(timer));
        block->setGeometry(0, 0, window.width(), block->sizeHint().height());
        block->show();
        placed.push_back(lapMs(timer));
        QImage image(block->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        block->render(&image);
        drawn.push_back(lapMs(timer));
        block->render(&image);
        drawnAgain.push_back(lapMs(timer));
        delete previous;
        previous = block;
        QCoreApplication::processEvents();
    }
    std::printf("code_block: medians of %d new blocks of 7 lines at 400 px: made %.3f ms, placed and shown %.3f ms, "
                "drawn %.3f ms (again %.3f ms); together %.3f ms\n",
                blocks, median(made), median(placed), median(drawn), median(drawnAgain),
                median(made) + median(placed) + median(drawn));
    delete previous;
    // Colours for a block drawn plain, as a theme that sets comments in italic gives them.
    const QFont font = HighlighterManager::codeFont();
    std::vector<double> coloured, colouredDrawn;
    for (int i = 0; i < blocks; ++i) {
        const QString code = QStringLiteral("// Adds the values up.\n") + codeOf(i).replace(
                                 QStringLiteral("int total = 0;"), QStringLiteral("int total = 0; // none yet"));
        CodeTextPane pane(&window);
        pane.setPlain(code, font, DesignSystem::Colors::primary.resolve());
        pane.resize(pane.sizeHint());
        QImage image(pane.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        pane.render(&image);
        HighlightedCode highlighted{code, {}};
        static const QRegularExpression tokens(QStringLiteral("//[^\n]*|\\b(?:int|const|for|return)\\b"));
        for (auto it = tokens.globalMatch(code); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            QTextCharFormat format;
            format.setFont(font);
            const bool comment = match.captured().startsWith(u'/');
            format.setForeground(comment ? QColor(0x5c, 0x63, 0x70) : QColor(0xc6, 0x78, 0xdd));
            format.setFontItalic(comment);
            highlighted.formats.append({int(match.capturedStart()), int(match.capturedLength()), format});
        }
        QElapsedTimer timer;
        timer.start();
        pane.setHighlighted(highlighted);
        coloured.push_back(lapMs(timer));
        pane.render(&image);
        colouredDrawn.push_back(lapMs(timer));
    }
    std::printf("code_block: medians of %d blocks of 9 lines drawn plain, then their colours (two comments in italic): "
                "taken %.3f ms, drawn %.3f ms\n",
                blocks, median(coloured), median(colouredDrawn));
    const double perBlock = heapPerWidget(window, [&](int i) {
        auto *block = new CodeBlockView(&window);
        block->setCode(QStringLiteral("cpp"), codeOf(i), false);
        return block;
    });
    const double perPane = heapPerWidget(window, [&](int i) {
        auto *pane = new CodeTextPane(&window);
        pane->setPlain(codeOf(i), font, DesignSystem::Colors::primary.resolve());
        return pane;
    });
    std::printf("code_block: heap kept per block of %lld characters, shown and drawn: %.1f KB, of which its code pane "
                "%.1f KB\n",
                static_cast<long long>(codeOf(0).size()), perBlock / 1024, perPane / 1024);
    return 0;
}
