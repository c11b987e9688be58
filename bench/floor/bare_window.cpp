// The floor of the start-up benchmark: a bare Qt Widgets window of the chat window's size.
#include "FirstPaint.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    new FirstPaint;
    QWidget window;
    window.resize(420, 640);
    window.show();
    return QApplication::exec();
}
