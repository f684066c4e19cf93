#include "base/open_url.h"

#include <libintl.h>

#include <vector>

#include <glib.h>

#include "base/pel_env.h"
#include "log/pel_log.h"
#include "runner/child_signals.h"

namespace pel_utils {

namespace {

bool on_search_path(const char* program) {
    gchar* found = g_find_program_in_path(program);
    g_free(found);
    return found != nullptr;
}

} // namespace

std::vector<std::string> url_opener() {
    if (on_search_path("xdg-open"))
        return {"xdg-open"};
    if (pel_env::kde_running())
        return {"kfmclient", "openURL"};
    if (pel_env::gnome_running())
        return {"gnome-open"};
    return {};
}

void open_url(const std::string& url) {
    std::vector<std::string> args = url_opener();
    if (args.empty()) {
        PEL_LOG(LOG_WARNING, "unknown session, xdg-open " << gettext("not found"));
        return;
    }

    std::string shown;
    for (const std::string& a : args)
        shown += a + " ";
    PEL_LOG(LOG_INFO, "running:" << shown << "'" << url << "'");

    // The URL is one argument of its own: quotes or blanks in it cannot add
    // arguments to the opener.
    args.push_back(url);
    std::vector<gchar*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    // Without a reap flag GLib collects the child itself; a failed start is
    // left unexamined, as the opener reports its own errors to the user. The
    // browser it starts must not inherit what the program blocks or ignores.
    g_spawn_async(
        nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, [](gpointer) { kavex::runner::restore_default_signals(); },
        nullptr, nullptr, nullptr);
}

} // namespace pel_utils
