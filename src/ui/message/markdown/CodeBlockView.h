#pragma once

#include <QWidget>

class CodeBlockTopBar;
class HighlightedCodeBlockContent;
class QScrollArea;

// One fenced code block of a rendered message: a rounded, outlined box with the top bar over the
// code, which scrolls sideways. Updated in place as streamed code grows.
class CodeBlockView : public QWidget {
    Q_OBJECT
public:
    explicit CodeBlockView(QWidget *parent = nullptr);

    void setCode(const QString &language, const QString &code, bool dark);
    QString code() const { return m_code; }
    QString language() const { return m_language; }
    CodeBlockTopBar *topBar() const { return m_topBar; }
    HighlightedCodeBlockContent *content() const { return m_content; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitHeight();

    CodeBlockTopBar *m_topBar;
    QScrollArea *m_scroll;
    HighlightedCodeBlockContent *m_content;
    QString m_language;
    QString m_code;
    bool m_dark = false;
};
