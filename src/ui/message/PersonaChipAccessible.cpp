/*
 * Gives both persona chip kinds their screen-reader interface: a factory, registered once with
 * Qt's accessibility system, hands a PersonaChipAccessible to a PersonaIndicator or an
 * ActivePersonaIndicator, and pressing that interface opens the chip's prompt popover.
 */
#include "ui/message/PersonaChipAccessible.h"

#include "ui/message/ActivePersonaIndicator.h"
#include "ui/message/PersonaIndicator.h"

#include <utility>

namespace {

QAccessibleInterface *chipAccessible(const QString &className, QObject *object)
{
    // The factory is asked with a class name; comparing it to the object's own class name means a
    // subclass of either chip gets no interface from here.
    if (className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    if (auto *chip = qobject_cast<PersonaIndicator *>(object))
        return new PersonaChipAccessible(chip);
    if (auto *chip = qobject_cast<ActivePersonaIndicator *>(object))
        return new PersonaChipAccessible(chip);
    return nullptr;
}

}

PersonaChipAccessible::PersonaChipAccessible(QWidget *chip)
    : PopoverAnchorAccessible(chip)
{
}

void PersonaChipAccessible::install()
{
    // std::exchange returns the old flag and sets it to true, so only the first call installs the
    // factory.
    static bool installed = false;
    if (!std::exchange(installed, true))
        QAccessible::installFactory(chipAccessible);
}

void PersonaChipAccessible::openPopover()
{
    if (auto *chip = qobject_cast<PersonaIndicator *>(widget()))
        chip->showPromptPopover();
    else if (auto *active = qobject_cast<ActivePersonaIndicator *>(widget()))
        active->showPromptPopover();
}
