/*
 * Helpers behind the design scales: an exact reverse lookup from raw values to tokens, timed
 * callbacks, uniform margins, and fonts derived from the application font.
 */
#include "ui/design/DesignSystem.h"

#include <QGuiApplication>
#include <QTimer>

namespace DesignSystem {

namespace {
template<typename Token, std::size_t N, typename ValueOf>
std::optional<Token> tokenWithValue(const std::array<Token, N> &tokens, double rawValue, ValueOf valueOf)
{
    for (Token token : tokens) {
        // The comparison is exact, with no tolerance: duration(0.15) finds hover, while
        // duration(0.2) finds nothing.
        if (valueOf(token) == rawValue)
            return token;
    }
    return std::nullopt;
}
}

std::optional<Spacing> spacing(qreal rawValue)
{
    return tokenWithValue(allSpacings, rawValue, [](Spacing s) { return value(s); });
}

std::optional<Radius> radius(qreal rawValue)
{
    return tokenWithValue(allRadii, rawValue, [](Radius r) { return value(r); });
}

std::optional<Duration> duration(double rawSeconds)
{
    return tokenWithValue(allDurations, rawSeconds, [](Duration d) { return seconds(d); });
}

void after(Duration duration, QObject *context, std::function<void()> action)
{
    QTimer::singleShot(milliseconds(duration), context, std::move(action));
}

QMargins padding(Spacing spacing)
{
    const int v = static_cast<int>(spacing);
    return QMargins(v, v, v, v);
}

QFont systemFont(int pixelSize, QFont::Weight weight)
{
    // The font starts from the application font, so its family and other attributes carry over;
    // only the size and weight change.
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont bodyFont()
{
    return systemFont(13);
}

}
