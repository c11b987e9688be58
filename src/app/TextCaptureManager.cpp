/*
 * Keeps the window manager as a QPointer, so windowManager() returns null once that manager is
 * destroyed.
 */
#include "app/TextCaptureManager.h"

#include "app/WindowManager.h"

TextCaptureManager::TextCaptureManager(QObject *parent)
    : QObject(parent)
{
}

void TextCaptureManager::setWindowManager(WindowManager *windowManager)
{
    m_windowManager = windowManager;
}

WindowManager *TextCaptureManager::windowManager() const
{
    return m_windowManager;
}
