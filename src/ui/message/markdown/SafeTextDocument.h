#pragma once

#include <QTextDocument>

// A text document that never loads a resource: no image, style sheet or file named by the text
// is ever read.
class SafeTextDocument : public QTextDocument {
    Q_OBJECT
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};
