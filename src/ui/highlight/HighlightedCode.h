#pragma once

#include <QList>
#include <QString>
#include <QTextLayout>

// Code with its syntax colours: character formats (colour, weight, style) over ranges of the text.
struct HighlightedCode {
    QString text;
    QList<QTextLayout::FormatRange> formats;
};
