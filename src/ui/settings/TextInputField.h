#pragma once

#include <QWidget>

class ClearButton;
class QHBoxLayout;
class QLineEdit;

// A one-line entry without a frame of its own on the settings card look, with room for small buttons at
// its right end. Return says submitted() and does nothing else: it never reaches a dialog's default
// button.
class TextInputField : public QWidget {
    Q_OBJECT
public:
    explicit TextInputField(const QString &placeholder, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QString text() const;
    void setText(const QString &text);
    QString placeholder() const;
    void setPlaceholder(const QString &placeholder);
    // Masks the characters; the text stays the same.
    void setSecure(bool secure);
    // Puts a small control at the right end of the entry. It takes the pointer only, never the focus:
    // Tab goes from the entry straight to the next control.
    void addTrailingWidget(QWidget *widget);
    // Adds the clear button: shown while the entry holds text, a click empties the entry and puts the
    // keyboard in it. It is named "Clear" and the entry's name.
    ClearButton *addClearButton();

Q_SIGNALS:
    void textChanged(const QString &text);
    // Return or Enter in the entry.
    void submitted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_edit;
    QHBoxLayout *m_row;
};
