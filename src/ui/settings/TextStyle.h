#pragma once

#include <QFont>

// The text styles of the settings window, as pixel-sized system fonts.
namespace TextStyle {

QFont headline();    // 13, bold
QFont body();        // 13
QFont callout();     // 12
QFont subheadline(); // 11
QFont caption();     // 11
QFont caption2();    // 10
// The same font with another weight.
QFont weighted(QFont font, QFont::Weight weight);

}
