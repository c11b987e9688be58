#pragma once

// For the start-up benchmark: reports on stdout when the first window has been painted
// ("painted <CLOCK_MONOTONIC ns>"), then either quits at once or, with KIVO_BENCH_IDLE_MS=N in the
// environment, lets the application rest for N milliseconds and reports its resident size ("rss <kB>")
// and how often the window was drawn in the first two seconds after the application was made
// ("draws <n>": exposures of the window and repaints of its widgets, each one pass over the window).
// With KIVO_BENCH_TRACE=1 it also writes each draw of the first two seconds to stderr, with the widgets
// painted in it and the part of each that was painted.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPaintEvent>
#include <QWindow>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

class FirstPaint : public QObject {
public:
    // Only a window of the given class counts, when one is given (the tray icon is a window too).
    explicit FirstPaint(const char *windowClass = nullptr)
        : QObject(qApp)
        , m_windowClass(windowClass)
        , m_idleMs(qEnvironmentVariableIntValue("KIVO_BENCH_IDLE_MS"))
        , m_trace(qEnvironmentVariableIntValue("KIVO_BENCH_TRACE") != 0)
    {
        m_sinceStart.start();
        qApp->installEventFilter(this);
    }

protected:
    bool isWatchedWindow(QObject *object) const
    {
        return object->isWidgetType() && static_cast<QWidget *>(object)->isWindow()
               && (!m_windowClass || object->inherits(m_windowClass));
    }

    // One pass over the window: an exposure of its native window, or a repaint of its widgets.
    void countDraw(QObject *watched, QEvent *event)
    {
        if (m_sinceStart.elapsed() > drawWindowMs)
            return;
        if (event->type() == QEvent::UpdateRequest && isWatchedWindow(watched)) {
            ++m_draws;
            trace("update request");
        } else if (event->type() == QEvent::Expose && watched->isWindowType()) {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (widget->windowHandle() == watched && isWatchedWindow(widget)) {
                    ++m_draws;
                    trace("exposure");
                }
            }
        } else if (m_trace && event->type() == QEvent::Paint && watched->isWidgetType()) {
            const QRect painted = static_cast<QPaintEvent *>(event)->region().boundingRect();
            std::fprintf(stderr, "      paint %s \"%s\" %dx%d+%d+%d\n", watched->metaObject()->className(),
                         qPrintable(watched->objectName()), painted.width(), painted.height(), painted.x(),
                         painted.y());
        } else if (m_trace && (event->type() == QEvent::FocusIn || event->type() == QEvent::Enter)
                   && watched->isWidgetType()) {
            std::fprintf(stderr, "    %s %s \"%s\" at %lld ms\n", event->type() == QEvent::Enter ? "enter" : "focus in",
                         watched->metaObject()->className(), qPrintable(watched->objectName()),
                         m_sinceStart.elapsed());
        }
    }

    void trace(const char *what) const
    {
        if (m_trace)
            std::fprintf(stderr, "draw %d at %lld ms: %s\n", m_draws, m_sinceStart.elapsed(), what);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        countDraw(watched, event);
        if (m_seen || event->type() != QEvent::Paint || !watched->isWidgetType()
            || !static_cast<QWidget *>(watched)->isWindow() || (m_windowClass && !watched->inherits(m_windowClass)))
            return false;
        m_seen = true;
        // Posted ahead of everything queued at normal priority: delivered once this paint has been drawn
        // and flushed (Qt paints and flushes a window within the expose that asks for it), not after
        // what the application had queued before the paint.
        QCoreApplication::postEvent(this, new QEvent(flushedEvent), Qt::HighEventPriority);
        return false;
    }

    bool event(QEvent *event) override
    {
        if (event->type() != flushedEvent)
            return QObject::event(event);
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("painted %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
        if (m_idleMs <= 0) {
            QCoreApplication::exit(0);
            return true;
        }
        QTimer::singleShot(m_idleMs, this, [this] {
            QFile status(QStringLiteral("/proc/self/status"));
            if (status.open(QIODevice::ReadOnly)) {
                for (const QByteArray &line : status.readAll().split('\n')) {
                    if (line.startsWith("VmRSS:"))
                        std::printf("rss %s\n", line.mid(6).trimmed().split(' ').first().constData());
                }
            }
            std::printf("draws %d\n", m_draws);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
        return true;
    }

private:
    static constexpr QEvent::Type flushedEvent = QEvent::Type(QEvent::User + 1);
    static constexpr qint64 drawWindowMs = 2000;

    const char *m_windowClass;
    int m_idleMs;
    bool m_trace;
    bool m_seen = false;
    QElapsedTimer m_sinceStart;
    int m_draws = 0;
};
