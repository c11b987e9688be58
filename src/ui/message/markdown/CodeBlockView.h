#pragma once

#include <QWidget>

class CodeBlockTopBar;
class HighlightedCodeBlockContent;
class SidewaysScroller;

// One fenced code block of a rendered message: a rounded, outlined box with the top bar over the
// code, which scrolls sideways. Updated in place as streamed code grows. Its parts are placed by hand,
// without layouts: a new block costs a handful of widgets, made and laid out in one go.
class CodeBlockView : public QWidget {
    Q_OBJECT
public:
    explicit CodeBlockView(QWidget *parent = nullptr);

    void setCode(const QString &language, const QString &code, bool dark);
    QString code() const { return m_code; }
    QString language() const { return m_language; }
    CodeBlockTopBar *topBar() const { return m_topBar; }
    HighlightedCodeBlockContent *content() const { return m_content; }
    SidewaysScroller *scroller() const { return m_scroll; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();
    void placeParts();

    CodeBlockTopBar *m_topBar;
    SidewaysScroller *m_scroll;
    HighlightedCodeBlockContent *m_content;
    QString m_language;
    QString m_code;
    bool m_dark = false;
};
