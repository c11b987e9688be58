// Kivo exactly as it starts (its own main()), reporting its first painted chat window for the start-up
// benchmark.
#include "FirstPaint.h"

namespace {

void watchFirstPaint()
{
    new FirstPaint("MainWindow");
}

}

Q_COREAPP_STARTUP_FUNCTION(watchFirstPaint)

#include "app/shell/main.cpp"
