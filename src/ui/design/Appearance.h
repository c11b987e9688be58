#pragma once

#include <QObject>

class QPalette;

// Light or dark appearance, from the lightness of the application palette's window colour.
class Appearance : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ isDark NOTIFY changed)
public:
    static Appearance &shared();

    static bool isDark(const QPalette &palette);
    // The appearance of the current application palette.
    bool isDark() const;

Q_SIGNALS:
    // The application palette changed; the appearance may be the same.
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Appearance();
};
