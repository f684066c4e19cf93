#pragma once
// What tells one regular file from another at a path, and one state of it
// from the next (see fileact/file_identity.h): the program's actions and the
// program run as root compare the same numbers.
#include "fileact/file_identity.h"

namespace pel {

using file_identity_t = fileact::file_identity_t;

} // namespace pel
