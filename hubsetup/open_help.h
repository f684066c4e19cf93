#pragma once

namespace hubsetup {

// LANG is set and begins with "ru_RU".
bool is_russian();

// Opens the help page of central protection in the user's language.
void open_help();

} // namespace hubsetup
