#pragma once

#include <QWidget>

#include <optional>

class CodeBlockTopBar;
class HighlightedCodeBlockContent;
class SidewaysScroller;

// One fenced code block of a rendered message: a rounded, outlined box with the top bar over the
// code, which scrolls sideways. Updated in place as streamed code grows. Its parts are placed by hand,
// without layouts: a new block costs a handful of widgets, made and laid out in one go. Drawn long ago, the
// block gives its parts up (ResidentLayouts), keeping its code and its height (code does not wrap), and
// makes them again before it is drawn next; a block whose code has the focus or a selection keeps them.
// A block may also be given its code without its parts (setCode() with partsNow false), when its height is
// known without laying the code out: lines of plain ASCII in the code font, which does not wrap. It makes
// them when it is drawn, when the keyboard comes to it (a block without its parts is a Tab stop of its
// own that hands the keyboard on to its code), when a screen reader asks what it holds, or when asked. While its code has the keyboard, its outline is
// drawn in the accent colour.
class CodeBlockView : public QWidget {
    Q_OBJECT
public:
    explicit CodeBlockView(QWidget *parent = nullptr);
    ~CodeBlockView() override;

    // Shows code; unless partsNow, a block without its parts stays without them while its height is known
    // without them.
    void setCode(const QString &language, const QString &code, bool dark, bool partsNow = true);
    // The height of a block of code, when it is known without laying the code out.
    static std::optional<int> heightWithoutParts(const QString &code);
    QString code() const { return m_code; }
    QString language() const { return m_language; }
    // Test seam: topBar(), for tests that click and read it as a user would.
    // Null while the block has given its parts up.
    CodeBlockTopBar *topBar() const { return m_topBar; }
    HighlightedCodeBlockContent *content() const { return m_content; }
    SidewaysScroller *scroller() const { return m_scroll; }

    // Makes the parts again if they were given up, and counts as used now.
    void ensureBuilt();
    bool isBuilt() const { return m_topBar != nullptr; }
    // Gives the parts up unless they are in use; true when they are gone.
    bool release();
    // The code took or lost the keyboard: the outline is drawn again.
    void codeFocusChanged();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The parts were given up: the view may let the whole block go.
    void layoutReleased();

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void makeParts();
    void showCode();
    void fitHeight();
    void placeParts();
    // Without its parts, the block itself is where Tab stops.
    void updateFocusPolicy();

    CodeBlockTopBar *m_topBar = nullptr;
    SidewaysScroller *m_scroll = nullptr;
    HighlightedCodeBlockContent *m_content = nullptr;
    QString m_language;
    QString m_code;
    bool m_dark = false;
    bool m_hasCode = false;
};
