#pragma once

#include "app/state/SelectorMode.h"

#include <QWidget>

class IconButton;
class QLineEdit;

// The selector's search row: a search box (magnifying glass, the query field and, while there is a query,
// a clear button) and the gear that opens the settings on the tab's page. The field is the only part of
// the selector that takes the keyboard focus.
class SelectorSearchField : public QWidget {
    Q_OBJECT
public:
    static inline const QString modelsPlaceholder = QStringLiteral("Search models and providers...");
    static inline const QString personasPlaceholder = QStringLiteral("Search personas...");

    explicit SelectorSearchField(QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_lineEdit; }
    // Test seams: clearButton(), settingsButton(), for tests that click and read them.
    IconButton *clearButton() const { return m_clearButton; }
    IconButton *settingsButton() const { return m_settingsButton; }

    QString text() const;
    void setText(const QString &text);
    void setMode(SelectorMode mode);

Q_SIGNALS:
    void textChanged(const QString &text);
    void settingsPressed();

private:
    QLineEdit *m_lineEdit;
    IconButton *m_clearButton;
    IconButton *m_settingsButton;
};
