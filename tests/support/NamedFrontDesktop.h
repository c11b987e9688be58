#pragma once

#include "platform/X11TextCaptureDesktop.h"

// The real desktop, with the name of the application in front fixed: the test's own windows have
// no desktop entry to name them.
class NamedFrontDesktop : public X11TextCaptureDesktop {
public:
    explicit NamedFrontDesktop(QString name);

protected:
    std::optional<QString> frontApplicationName() override;

private:
    QString m_name;
};
