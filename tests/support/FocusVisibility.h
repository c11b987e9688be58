#pragma once

#include <QStringList>

class QWidget;

// Whether a sighted keyboard user sees where the keyboard is: each control of a window that Tab reaches (and
// that no open overlay covers) is given the keyboard in turn, as Tab gives it, and its place on screen
// (with a few pixels around, where rings are drawn) is compared with how it looked without it.
namespace FocusVisibility {

// One line per control that looks the same with the keyboard as without it, or hardly different (a few
// pixels; a text field's caret counts). The window must be active.
QStringList unseen(QWidget *window);

}
