/*
 * Checks desktop detection from three environment variables. A session counts as GNOME when
 * GNOME_DESKTOP_SESSION_ID is set and not empty, or when DESKTOP_SESSION is "gnome". It counts as
 * KDE when KDE_FULL_SESSION is exactly "true" or the session is "kde". It counts as Unity for the
 * "ubuntu" and "ubuntu-2d" sessions. Every match is case-sensitive. When several hold, get_de_type
 * picks GNOME over KDE and KDE over Unity.
 */
#include <gtest/gtest.h>

#include "base/env_guard.h"
#include "base/pel_env.h"
#include "log_capture.h"

namespace {

// Names nullptr, so the table reads as which variables are left unset.
const char* const unset = nullptr;

struct desktop_case_t {
    const char* gnome_id; // GNOME_DESKTOP_SESSION_ID
    const char* kde_full; // KDE_FULL_SESSION
    const char* session;  // DESKTOP_SESSION
    bool gnome;
    bool kde;
    bool unity;
    pel_env::de_type type;
};

const desktop_case_t desktop_cases[] = {
    {unset, unset, unset, false, false, false, pel_env::de_none},
    {"this-is-deprecated", unset, unset, true, false, false, pel_env::de_gnome},
    {"", unset, "gnome", true, false, false, pel_env::de_gnome},
    {"", unset, unset, false, false, false, pel_env::de_none},
    {unset, "true", unset, false, true, false, pel_env::de_kde},
    {unset, "TRUE", unset, false, false, false, pel_env::de_none},
    {unset, unset, "kde", false, true, false, pel_env::de_kde},
    {"id", "true", unset, true, true, false, pel_env::de_gnome},
    {unset, unset, "ubuntu", false, false, true, pel_env::de_unity},
    {unset, unset, "ubuntu-2d", false, false, true, pel_env::de_unity},
    {unset, "true", "ubuntu", false, true, true, pel_env::de_kde},
    {unset, unset, "xfce", false, false, false, pel_env::de_none},
    {unset, unset, "Gnome", false, false, false, pel_env::de_none},
};

// A null value unsets the variable, so the case also covers a variable that is absent, not only
// one that is empty.
void set_or_unset(env_guard_t& env, const char* name, const char* value) {
    if (value)
        env.set(name, value);
    else
        env.unset(name);
}

TEST(PelEnv, DesktopFromSessionVariables) {
    for (const desktop_case_t& c : desktop_cases) {
        SCOPED_TRACE(std::string("gnome id ") + (c.gnome_id ? c.gnome_id : "(unset)") + ", kde " +
                     (c.kde_full ? c.kde_full : "(unset)") + ", session " + (c.session ? c.session : "(unset)"));
        env_guard_t env;
        set_or_unset(env, "GNOME_DESKTOP_SESSION_ID", c.gnome_id);
        set_or_unset(env, "KDE_FULL_SESSION", c.kde_full);
        set_or_unset(env, "DESKTOP_SESSION", c.session);
        EXPECT_EQ(c.gnome, pel_env::gnome_running());
        EXPECT_EQ(c.kde, pel_env::kde_running());
        EXPECT_EQ(c.unity, pel_env::unity_running());
        EXPECT_EQ(c.type, pel_env::get_de_type());
    }
}

TEST(PelEnv, UnityWithoutSessionSaysSoInDebugLog) {
    env_guard_t env;
    env.unset("DESKTOP_SESSION");
    // Captures records up to debug level 7, so the debug line written when DESKTOP_SESSION is
    // missing can be checked.
    kavex_test::log_capture log(7);
    EXPECT_FALSE(pel_env::unity_running());
    EXPECT_TRUE(log.has(7, "unity_running: session == NULL"));
}

} // namespace
