#pragma once

#include <QAccessible>
#include <QHash>
#include <QStringList>
#include <QTabBar>

// The settings window's tabs: each a symbol above its label, the chosen one on a soft rounded
// background. Each tab carries a tag, which is what the window stores; labels are only shown. Screen
// readers see a page tab list named "Settings pages" holding the tabs.
class SettingsTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit SettingsTabBar(QWidget *parent = nullptr);
    ~SettingsTabBar() override;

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
    friend class SettingsTabBarAccessible;

    void paintTab(QPainter &painter, int index, int hovered) const;
    // The accessible interface of a tab, made once and kept while the bar lives.
    QAccessibleInterface *tabInterface(int index) const;

    QStringList m_symbols;
    mutable QHash<int, QAccessible::Id> m_tabInterfaces;
};
