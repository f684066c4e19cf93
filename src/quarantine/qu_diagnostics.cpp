/*
 * Writes each alert or notice to standard error as one line, tagged with its level.
 */
#include "quarantine/qu_diagnostics.h"

#include <cstdio>

namespace pel {

void qu_alert(const std::string& text) { fprintf(stderr, "quarantine (Alert): %s\n", text.c_str()); }

void qu_info(const std::string& text) { fprintf(stderr, "quarantine (Info): %s\n", text.c_str()); }

} // namespace pel
