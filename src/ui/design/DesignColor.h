#pragma once

#include <QColor>

class QPalette;

// A colour of the design system: a named token that follows the application palette and its light or
// dark appearance, or a fixed colour; either at an opacity. Resolve it when painting.
class DesignColor {
public:
    enum class Token {
        primary,
        secondary,
        tertiary,
        accent,
        success,
        warning,
        error,
        info,
        clear,
        destructive,
        confirmation,
        gray,
        controlBackground,
        fixed,
    };

    DesignColor(Token token); // NOLINT: tokens convert implicitly
    DesignColor(const QColor &color); // NOLINT: fixed colours too

    // The same colour with its alpha multiplied by opacity (0 to 1).
    DesignColor opacity(qreal opacity) const;

    // The colour under the current application palette. Token colours are built once per palette.
    QColor resolve() const;
    // The colour under palette.
    QColor resolve(const QPalette &palette) const;

    Token token() const { return m_token; }
    bool operator==(const DesignColor &other) const = default;

private:
    Token m_token;
    QColor m_fixed;
    qreal m_opacity = 1.0;
};
