#pragma once

#include "ui/selector/SelectorList.h"

class PersonaManager;

// The personas tab's list: the "None" row (no persona) while the filter keeps it, then the matching
// personas; with no persona at all, a single row that opens the personas settings. The persona in use
// (or None, when none is) carries a check mark. A click highlights the row, then picks it.
class SelectorPersonasList : public SelectorList {
    Q_OBJECT
public:
    static constexpr qreal rowSpacing = 6;
    static inline const QString createRowTitle = QStringLiteral("Create personas in Settings");
    static inline const QString noneRowTitle = QStringLiteral("None");

    SelectorPersonasList(SelectorModel &model, PersonaManager &personas, QWidget *parent = nullptr);

protected:
    void rebuild() override;
    int appearRow() const override;
    void rowClicked(int row) override;

private:
    bool showsCreateRow() const;

    PersonaManager &m_personas;
};
