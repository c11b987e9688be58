#pragma once

#include "ui/design/DesignColor.h"

#include <QFont>
#include <QMargins>

#include <array>
#include <functional>
#include <optional>

class QObject;

// The shared scales and colour tokens of every view. A point is a device-independent pixel.
namespace DesignSystem {

enum class Spacing { one = 1, tiny = 2, xs = 4, small = 6, base = 8, medium = 10, standard = 12, large = 16, xl = 24, xxl = 32 };

enum class Radius { small = 4, base = 6, medium = 8, large = 12, xl = 16, pill = 999 };

// Stored in milliseconds; the raw value is in seconds.
enum class Duration { fast = 100, hover = 150, standard = 250, slow = 500, extraSlow = 750, notification = 1500 };

inline constexpr std::array allSpacings = {Spacing::one, Spacing::tiny, Spacing::xs, Spacing::small, Spacing::base,
                                           Spacing::medium, Spacing::standard, Spacing::large, Spacing::xl,
                                           Spacing::xxl};
inline constexpr std::array allRadii = {Radius::small, Radius::base, Radius::medium, Radius::large, Radius::xl,
                                        Radius::pill};
inline constexpr std::array allDurations = {Duration::fast, Duration::hover, Duration::standard, Duration::slow,
                                            Duration::extraSlow, Duration::notification};

constexpr qreal value(Spacing spacing) { return static_cast<int>(spacing); }
constexpr qreal value(Radius radius) { return static_cast<int>(radius); }
constexpr double seconds(Duration duration) { return static_cast<int>(duration) / 1000.0; }
constexpr int milliseconds(Duration duration) { return static_cast<int>(duration); }

// The token whose value is exactly rawValue, or nothing.
std::optional<Spacing> spacing(qreal rawValue);
std::optional<Radius> radius(qreal rawValue);
std::optional<Duration> duration(double rawSeconds);

// Runs action once on context's thread when duration has passed; dropped if context is destroyed first.
void after(Duration duration, QObject *context, std::function<void()> action);

// The same spacing on all four edges.
QMargins padding(Spacing spacing);

// The system font at a pixel size.
QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal);
// The font of body text: 13 pixels.
QFont bodyFont();

// The eleven shared colour tokens, plus the neutral gray and the control background of the platform.
namespace Colors {
inline const DesignColor primary{DesignColor::Token::primary};
inline const DesignColor secondary{DesignColor::Token::secondary};
inline const DesignColor tertiary{DesignColor::Token::tertiary};
inline const DesignColor accent{DesignColor::Token::accent};
inline const DesignColor success{DesignColor::Token::success};
inline const DesignColor warning{DesignColor::Token::warning};
inline const DesignColor error{DesignColor::Token::error};
inline const DesignColor info{DesignColor::Token::info};
inline const DesignColor clear{DesignColor::Token::clear};
inline const DesignColor destructive{DesignColor::Token::destructive};
inline const DesignColor confirmation{DesignColor::Token::confirmation};
inline const DesignColor gray{DesignColor::Token::gray};
inline const DesignColor controlBackground{DesignColor::Token::controlBackground};
}

}
