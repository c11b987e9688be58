#pragma once

#include <memory>

class QWindow;

// Under X11, claims the compositing-manager selection _NET_WM_CM_S0 with a window of this process, so that
// the application sees a compositor running for as long as the object lives.
class FakeCompositor {
public:
    FakeCompositor();
    ~FakeCompositor();

    // False when not on X11 or the selection could not be interned.
    bool isActive() const { return m_active; }

private:
    std::unique_ptr<QWindow> m_owner;
    bool m_active = false;
};
