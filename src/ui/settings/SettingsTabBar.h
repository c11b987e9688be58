#pragma once

#include <QStringList>
#include <QTabBar>

// The settings window's tabs: each a symbol above its label, the chosen one on a soft rounded
// background. Each tab carries a tag, which is what the window stores; labels are only shown.
class SettingsTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit SettingsTabBar(QWidget *parent = nullptr);

    int addTab(const QString &tag, const QString &label, const QString &symbol);
    QString tag(int index) const;
    int indexOfTag(const QString &tag) const;
    QString currentTag() const { return tag(currentIndex()); }

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void paintTab(QPainter &painter, int index, int hovered) const;

    QStringList m_symbols;
};
