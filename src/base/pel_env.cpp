/*
 * Guesses the desktop from session environment variables by exact text comparison; get_de_type
 * returns the first match of GNOME, KDE, Unity.
 */
#include "base/pel_env.h"

#include <cstdlib>
#include <cstring>

#include "log/pel_log.h"

namespace pel_env {

namespace {

bool env_equals(const char* name, const char* value) {
    const char* v = std::getenv(name);
    // An unset variable never matches.
    return v && std::strcmp(v, value) == 0;
}

} // namespace

bool gnome_running() {
    const char* id = std::getenv("GNOME_DESKTOP_SESSION_ID");
    // Any non-empty session id counts as GNOME, whatever its value.
    if (id && *id)
        return true;
    return env_equals("DESKTOP_SESSION", "gnome");
}

bool kde_running() { return env_equals("KDE_FULL_SESSION", "true") || env_equals("DESKTOP_SESSION", "kde"); }

bool unity_running() {
    const char* session = std::getenv("DESKTOP_SESSION");
    if (!session) {
        PEL_LOG(LOG_DEBUG, "unity_running: session == NULL");
        return false;
    }
    return std::strcmp(session, "ubuntu") == 0 || std::strcmp(session, "ubuntu-2d") == 0;
}

de_type get_de_type() {
    if (gnome_running())
        return de_gnome;
    if (kde_running())
        return de_kde;
    // Reached only after the GNOME and KDE checks fail.
    if (unity_running())
        return de_unity;
    return de_none;
}

} // namespace pel_env
