#include "FakeTextCaptureDesktop.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>
#include <QtConcurrent>

void FakeTextCaptureDesktop::checkTrusted(QObject *context, std::function<void(bool)> answer)
{
    // Read when the answer arrives: a test may turn the bus on while the question is out.
    QMetaObject::invokeMethod(context, [this, answer] { answer(trusted); }, Qt::QueuedConnection);
}

QFuture<std::optional<QString>> FakeTextCaptureDesktop::readAccessibleSelection(qint64 pid)
{
    askedPid = pid;
    ++accessibleReads;
    const std::optional<QString> text = accessible;
    return QtConcurrent::run([text] { return text; });
}

CopyKeystroke FakeTextCaptureDesktop::sendCopyKeystroke(const FrontApp &expected)
{
    if (!front || front->window != expected.window || front->pid != expected.pid) {
        ++keystrokesWithheld;
        return CopyKeystroke::FrontChanged;
    }
    ++keystrokes;
    if (copies) {
        // The application answers a moment later, as a real one would.
        const QString text = *copies;
        QTimer::singleShot(30, qApp, [text] { QGuiApplication::clipboard()->setText(text); });
    }
    return CopyKeystroke::Sent;
}
