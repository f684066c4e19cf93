/*
 * Starts the desktop opener on a URL and does not wait for it. Under effective uid 0, the invoking
 * user is looked up from PKEXEC_UID or SUDO_UID before the fork, and the child takes on that
 * user's groups, gid and uid before exec. The child also gets that user's HOME, USER and LOGNAME.
 * Without such a user, the URL is shown in a warning instead.
 */
#include "hubsetup/open_url.h"

#include <grp.h>
#include <libintl.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include <glib.h>

#include "base/open_url.h"
#include "hubsetup/hubsetup_log.h"
#include "hubsetup/run_command.h"
#include "hubsetup/show_warning.h"

namespace pel_env {

namespace {

// Who the opener runs as, looked up before the fork: the child may only make
// system calls.
struct identity_t {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
    std::string name;
    std::string home;
};

// The user behind a root run, when the root front end said who it was.
bool invoking_user(identity_t& who) {
    const char* text = nullptr;
    // PKEXEC_UID is tried first. An empty variable counts as unset, so `text` stays null when
    // neither variable has content.
    for (const char* name : {"PKEXEC_UID", "SUDO_UID"}) {
        text = std::getenv(name);
        if (text && *text)
            break;
        text = nullptr;
    }
    if (!text)
        return false;
    char* end = nullptr;
    const unsigned long uid = std::strtoul(text, &end, 10);
    // Trailing characters, uid 0, and values above 0x7fffffff are refused. A text like "-1" wraps
    // to a huge value under strtoul and is refused too.
    if (*end != '\0' || uid == 0 || uid > 0x7fffffffUL)
        return false;
    passwd entry;
    passwd* found = nullptr;
    // If the entry does not fit the 16384 bytes, getpwuid_r fails and no user is found.
    std::vector<char> buf(16384);
    if (getpwuid_r(static_cast<uid_t>(uid), &entry, buf.data(), buf.size(), &found) != 0 || !found)
        return false;
    who.uid = found->pw_uid;
    who.gid = found->pw_gid;
    who.name = found->pw_name;
    who.home = found->pw_dir ? found->pw_dir : "/";
    int n = 64;
    who.groups.resize(n);
    // When the user has more than n groups, getgrouplist returns -1 and sets n to the count it
    // needs. The second try uses that size, and if it fails too the user gets no supplementary
    // groups.
    if (getgrouplist(found->pw_name, found->pw_gid, who.groups.data(), &n) < 0) {
        who.groups.resize(n);
        if (getgrouplist(found->pw_name, found->pw_gid, who.groups.data(), &n) < 0)
            n = 0;
    }
    who.groups.resize(n);
    return true;
}

void become(gpointer data) {
    hubsetup::default_signals_in_child(nullptr);
    const identity_t* who = static_cast<const identity_t*>(data);
    // setgroups and setgid need root, so they come before setuid. Any failure exits with 127
    // before the opener is executed.
    if (setgroups(who->groups.size(), who->groups.data()) != 0 || setgid(who->gid) != 0 || setuid(who->uid) != 0)
        _exit(127);
}

// The environment of the opener, with the user's own identity in it.
std::vector<std::string> user_environment(const identity_t& who) {
    std::vector<std::string> env;
    gchar** own = g_get_environ();
    // Only these three entries are replaced; the rest of the dialog's environment is passed on as
    // it is.
    own = g_environ_setenv(own, "HOME", who.home.c_str(), TRUE);
    own = g_environ_setenv(own, "USER", who.name.c_str(), TRUE);
    own = g_environ_setenv(own, "LOGNAME", who.name.c_str(), TRUE);
    for (gchar** e = own; *e; ++e)
        env.push_back(*e);
    g_strfreev(own);
    return env;
}

// The pointers point into `texts` and stay valid only while it lives unchanged. This is why
// open_url keeps `args` and `env_texts` until the spawn call returns.
std::vector<gchar*> pointers(std::vector<std::string>& texts) {
    std::vector<gchar*> out;
    for (std::string& t : texts)
        out.push_back(&t[0]);
    out.push_back(nullptr);
    return out;
}

} // namespace

void open_url(const std::string& url) {
    std::vector<std::string> args = pel_utils::url_opener();
    if (args.empty()) {
        hubsetup::show_warning(std::string("unknown session, xdg-open ") + gettext("not found"));
        return;
    }
    identity_t who;
    const bool as_root = geteuid() == 0;
    if (as_root && !invoking_user(who)) {
        hubsetup::log_debug("no user to open the help as; showing its path");
        hubsetup::show_warning(gettext("The help page is at:"), url);
        return;
    }
    args.push_back(url);
    hubsetup::log_debug("running:" + hubsetup::command_text(args));

    std::vector<gchar*> argv = pointers(args);
    std::vector<std::string> env_texts;
    std::vector<gchar*> envp;
    if (as_root) {
        env_texts = user_environment(who);
        envp = pointers(env_texts);
    }
    // GLib collects the child itself; a failed start is left unexamined, as
    // the opener reports its own errors to the user.
    g_spawn_async(nullptr, argv.data(), as_root ? envp.data() : nullptr, G_SPAWN_SEARCH_PATH,
                  as_root ? become : hubsetup::default_signals_in_child, &who, nullptr, nullptr);
}

} // namespace pel_env
