#pragma once

#include <QWidget>

class CodeCopyButton;
class QLabel;

// The thin bar over a code block: the language at the leading end, a copy button at the trailing
// end that shows while the pointer is over the bar. A click copies the code and confirms for 1.5 s.
class CodeBlockTopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 16;
    static constexpr int padding = 2;
    static constexpr int inset = 8;

    explicit CodeBlockTopBar(QWidget *parent = nullptr);

    void setLanguage(const QString &language);
    void setCodeText(const QString &code) { m_codeText = code; }
    void setDark(bool dark);
    QString language() const { return m_language; }
    bool isHovered() const { return m_hovered; }
    CodeCopyButton *copyButton() const { return m_copyButton; }

    // Puts the code on the clipboard and shows the check mark.
    void copy();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void applyPalette();

    QLabel *m_languageLabel;
    CodeCopyButton *m_copyButton;
    QString m_language;
    QString m_codeText;
    bool m_hovered = false;
    bool m_dark = false;
};
