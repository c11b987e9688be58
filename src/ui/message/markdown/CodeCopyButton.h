#pragma once

#include "ui/design/IconButton.h"

// The copy button of a code block's top bar: a copy symbol, or a green check mark with a faint
// green circle behind it while the copy is being confirmed. Fully transparent unless shown.
class CodeCopyButton : public IconButton {
    Q_OBJECT
public:
    explicit CodeCopyButton(QWidget *parent = nullptr);

    void setShowCopied(bool copied);
    bool showCopied() const { return m_showCopied; }
    void setShown(bool shown);

private:
    void refresh();

    bool m_showCopied = false;
    bool m_shown = false;
};
