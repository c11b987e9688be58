#pragma once

#include "app/state/SelectorMode.h"

#include <QWidget>

class QLabel;
class SystemImage;

// What the selector shows when the query leaves nothing: a symbol, "No models found" or "No personas
// found", and a hint to change the search, centred in secondary colour.
class SelectorEmptyState : public QWidget {
    Q_OBJECT
public:
    static inline const QString hint = QStringLiteral("Try adjusting your search terms");

    explicit SelectorEmptyState(QWidget *parent = nullptr);

    void setMode(SelectorMode mode);
    QString title() const;
    QString symbol() const;

private:
    void refreshColors();

    SystemImage *m_symbol;
    QLabel *m_title;
    QLabel *m_hint;
};
