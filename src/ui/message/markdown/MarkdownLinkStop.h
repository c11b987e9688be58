#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

// The keyboard's stop on one link of a rendered message text: a transparent child of the text segment
// laid over the link's words, which the pointer passes through (clicks stay the segment's). Tab reaches it
// in reading order, it draws a focus ring around the words while it has the keyboard, and Return asks for
// the link to be opened (activated()); the segment opens it through the one link rule. Screen readers hear
// a link named by its words, with its address as description and a press action.
class MarkdownLinkStop : public QWidget {
    Q_OBJECT
public:
    MarkdownLinkStop(const QString &text, const QString &url, QWidget *segment);

    QString text() const { return m_text; }
    QString url() const { return m_url; }
    void setLink(const QString &text, const QString &url);
    // Where the link's words lie, a box per line, in the segment's coordinates.
    void place(const QList<QRectF> &boxes);
    QList<QRectF> boxes() const { return m_boxes; }
    // Asks for the link to be opened, as Return does.
    void activate();

Q_SIGNALS:
    void activated(const QString &url);
    // The keyboard arrives: the segment lays the stop over its words exactly, where it may have lain over
    // the words' lines only.
    void focusArriving();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString m_text;
    QString m_url;
    QList<QRectF> m_boxes; // in the segment's coordinates
};
