#include "platform/KeyGrabber.h"

std::unique_ptr<KeyGrabber> KeyGrabber::createForDisplay()
{
    return nullptr;
}
