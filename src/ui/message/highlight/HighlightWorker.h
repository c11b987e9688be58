#pragma once

#include "ui/message/highlight/HighlightMarkup.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <optional>

class HighlightJsEngine;

// Runs the one highlight.js engine on a thread of its own, so highlighting never holds up the GUI.
// Jobs run in the order they are given; each answer comes back on the GUI thread, and only while the
// job's context object still exists.
class HighlightWorker : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<HighlightMarkup>)>;

    static HighlightWorker &shared();

    HighlightWorker();
    ~HighlightWorker() override;

    void highlight(const QString &code, const QString &language, QObject *context, Done done);

private:
    QThread m_thread;
    QObject *m_host = nullptr; // lives on m_thread
    HighlightJsEngine *m_engine = nullptr; // created and used on m_thread only
};
