/*
 * Overrides only the front application's name, returning the one fixed at construction.
 */
#include "NamedFrontDesktop.h"

NamedFrontDesktop::NamedFrontDesktop(QString name)
    : m_name(std::move(name))
{
}

std::optional<QString> NamedFrontDesktop::frontApplicationName()
{
    return m_name;
}
