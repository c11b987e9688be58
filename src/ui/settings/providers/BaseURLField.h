#pragma once

#include "ui/settings/FormField.h"

class QWidget;
class TextInputField;

// The "Base URL" entry of a custom provider, with a clear button, and a warning line while the address
// would carry the API key over plain http to another machine.
class BaseURLField : public FormField {
    Q_OBJECT
public:
    static inline const QString placeholder = QStringLiteral("https://api.example.com/v1");
    static inline const QString insecureWarningText =
        QStringLiteral("The API key would travel unencrypted over http.");

    explicit BaseURLField(QWidget *parent = nullptr);

    TextInputField *input() const { return m_input; }
    // Test seam: insecureWarning(), for tests that click and read it as a user would.
    QWidget *insecureWarning() const { return m_warning; }
    QString url() const;
    void setUrl(const QString &url);

    // True for an http address (surrounding white space ignored) whose host is not this machine.
    static bool sendsKeyUnencrypted(const QString &url);

Q_SIGNALS:
    void urlChanged(const QString &url);
    // Return or Enter in the entry.
    void submitted();

private:
    TextInputField *m_input;
    QWidget *m_warning;
};
