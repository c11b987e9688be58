#pragma once

#include "engine/TextRange.h"

#include <QMetaType>
#include <QString>
#include <QUuid>

// What the chat list needs to bring one search match into view; the object of "ScrollToSearchMatch".
struct SearchMatchScrollInfo {
    QUuid messageId;
    TextRange matchRange;
    QString messageContent;
    double containerWidth = 0;
    double viewportHeight = 0;
    bool useFallbackPositioning = false;
};

Q_DECLARE_METATYPE(SearchMatchScrollInfo)
