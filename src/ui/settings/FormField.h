#pragma once

#include <QWidget>

class QVBoxLayout;

// A captioned section: a small symbol and a caption in the secondary colour, then the content rows,
// 4 points apart.
class FormField : public QWidget {
    Q_OBJECT
public:
    FormField(const QString &label, const QString &systemImage, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    // Adds a row below the caption and the rows added before.
    void addContent(QWidget *content);

private:
    QString m_label;
    QVBoxLayout *m_layout;
};
