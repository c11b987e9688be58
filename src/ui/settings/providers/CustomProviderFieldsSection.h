#pragma once

#include <QWidget>

#include <functional>

class BaseURLField;
class TextInputField;

// Name and base URL of a custom provider in the add-provider sheet.
class CustomProviderFieldsSection : public QWidget {
    Q_OBJECT
public:
    explicit CustomProviderFieldsSection(QWidget *parent = nullptr);

    TextInputField *nameInput() const { return m_name; }
    BaseURLField *baseURLField() const { return m_baseURL; }
    QString customName() const;
    QString customBaseURL() const;
    void setOnSubmit(const std::function<void()> &action);

Q_SIGNALS:
    void changed();

private:
    TextInputField *m_name;
    BaseURLField *m_baseURL;
};
