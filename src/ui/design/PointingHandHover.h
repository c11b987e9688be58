#pragma once

#include <QObject>

class QWidget;

// The hover rule of clickable views that are not standard buttons: while enabled, the widget shows the
// pointing-hand cursor (set on the widget, so entering and leaving always stay paired) and reports
// whether the pointer is over it. While not enabled it leaves the cursor alone and reports not hovered.
class PointingHandHover : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hovered READ isHovered NOTIFY hoveredChanged)
public:
    // Installs the rule on widget; the rule is a child of widget.
    static PointingHandHover *install(QWidget *widget, bool enabled = true);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isHovered() const { return m_hovered; }

Q_SIGNALS:
    void hoveredChanged(bool hovered);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PointingHandHover(QWidget *widget, bool enabled);
    void update(bool pointerInside);

    QWidget *m_widget;
    bool m_enabled;
    bool m_hovered = false;
};
