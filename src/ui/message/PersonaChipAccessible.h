#pragma once

#include "ui/design/PopoverAnchorAccessible.h"

// What a screen reader sees of a persona chip (an answer's, or the selected persona's above the
// conversation): a button named after the persona whose press opens the persona's prompt, which is its
// child while open.
class PersonaChipAccessible : public PopoverAnchorAccessible {
public:
    explicit PersonaChipAccessible(QWidget *chip);

    // From now on both chips get this interface. Safe to call more than once.
    static void install();

protected:
    void openPopover() override;
};
