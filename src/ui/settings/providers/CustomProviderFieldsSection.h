#pragma once

#include <QWidget>

class BaseURLField;
class TextInputField;

// Name and base URL of a custom provider in the add-provider sheet.
class CustomProviderFieldsSection : public QWidget {
    Q_OBJECT
public:
    explicit CustomProviderFieldsSection(QWidget *parent = nullptr);

    // Test seams: nameInput(), baseURLField(), for tests that click and read them.
    TextInputField *nameInput() const { return m_name; }
    BaseURLField *baseURLField() const { return m_baseURL; }
    QString customName() const;
    QString customBaseURL() const;

Q_SIGNALS:
    void changed();
    // Return or Enter in either entry.
    void submitted();

private:
    TextInputField *m_name;
    BaseURLField *m_baseURL;
};
