#pragma once

#include <QWidget>

class CodeTextPane;
class StandardHighlightedCode;

// The code of a block: highlighted when it has at most 1500 characters, otherwise plain selectable
// monospaced text, so long code never reaches the highlighter.
class HighlightedCodeBlockContent : public QWidget {
    Q_OBJECT
public:
    static constexpr int largeCodeThreshold = 1500;

    explicit HighlightedCodeBlockContent(QWidget *parent = nullptr);

    void setCode(const QString &code, const QString &language, bool dark);
    // More than the threshold in user-perceived characters.
    static bool isLarge(const QString &code, int threshold = largeCodeThreshold);

    // Test seams: highlightedView(), plainView(), for tests that click and read them.
    StandardHighlightedCode *highlightedView() const { return m_highlighted; }
    CodeTextPane *plainView() const { return m_plain; }
    // The pane drawing the code, plain or highlighted.
    CodeTextPane *textPane() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *shownChild() const;

    StandardHighlightedCode *m_highlighted = nullptr;
    CodeTextPane *m_plain = nullptr;
};
