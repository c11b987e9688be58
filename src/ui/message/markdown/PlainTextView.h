#pragma once

#include <QColor>
#include <QFont>
#include <QTimer>
#include <QWidget>

class CodeTextView;

// Long text shown plain, wrapped and selectable, cut into pieces that are laid out a few at a time,
// so even hundreds of kilobytes never hold up the GUI for long. Pieces whose text is unchanged are
// kept when the text grows. Selection works within a piece.
class PlainTextView : public QWidget {
    Q_OBJECT
public:
    static constexpr int pieceSize = 8192;

    explicit PlainTextView(QWidget *parent = nullptr);

    void setText(const QString &text, const QFont &font, const QColor &color);
    QString text() const { return m_text; }
    // True once every piece is laid out.
    bool isComplete() const { return m_built == m_pieces.size(); }
    QList<CodeTextView *> pieces() const { return m_views; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void heightChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static QStringList cut(const QString &text);
    void buildSome();
    void place();

    QString m_text;
    QFont m_font;
    QColor m_color;
    QStringList m_pieces;
    QList<CodeTextView *> m_views;
    qsizetype m_built = 0;
    QTimer m_builder;
};
