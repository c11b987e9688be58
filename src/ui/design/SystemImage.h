#pragma once

#include "ui/design/DesignColor.h"

#include <QWidget>

class QPainter;

// A named symbol, drawn from the embedded icon table (":/symbols/<name>.svg") in one colour.
// size is the symbol's height in points; color is resolved at paint time, so tokens follow the palette.
class SystemImage : public QWidget {
    Q_OBJECT
public:
    explicit SystemImage(const QString &name, qreal size, const DesignColor &color = DesignColor::Token::primary,
                         qreal opacity = 1.0, QWidget *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    qreal symbolSize() const { return m_size; }
    void setSymbolSize(qreal size);
    DesignColor color() const { return m_color; }
    void setColor(const DesignColor &color);
    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);

    QSize sizeHint() const override;

    // Whether the table has a symbol of this name.
    static bool exists(const QString &name);
    // Test seam: every symbol name, so tests check each has an image.
    // Every symbol name of the table.
    static QStringList symbolNames();
    // The symbol in color at size × size points, for a device pixel ratio; a null pixmap for an unknown name.
    static QPixmap pixmap(const QString &name, qreal size, const QColor &color, qreal devicePixelRatio = 1.0);
    // Draws the symbol centred in rect at the given size; nothing for an unknown name.
    static void paint(QPainter &painter, const QRectF &rect, const QString &name, qreal size, const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    qreal m_size;
    DesignColor m_color;
    qreal m_opacity;
};
