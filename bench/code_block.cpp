// kivo-test-env: x11
// What one new code block costs the GUI thread: made with its code, placed and shown in a window, and
// drawn the first time and once more (into an image, so that the window system's flush is not counted).
// A streamed answer makes one such block every few kilobytes, in the same passes of the event loop as
// the frames of the window.
#include "ui/message/markdown/CodeBlockView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int blocks = 2000;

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
        const QString code = QStringLiteral("int sum_%1(const std::vector<int> &values)\n{\n    int total = 0;\n"
                                            "    for (int value : values)\n        total += value;\n    return total;\n}")
                                 .arg(i);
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
    return 0;
}
