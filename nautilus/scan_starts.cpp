#include "scan_starts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "argv_budget.h"
#include "install_paths.h"
#include "local_files.h"

namespace kavex_nautilus {

namespace {

// How long a file manager that quits waits for the starts of a pick not yet
// made: far more than they take, and still short for someone quitting.
const gint64 exit_wait_us = 10 * G_USEC_PER_SEC;

// The picks whose starts are still being made, and the wait for them at the
// process's end. Plain storage, so that nothing is torn down at exit.
GMutex picks_mutex;
GCond picks_done;
guint picks_running = 0;

void wait_for_picks_at_exit() {
    const gint64 until = g_get_monotonic_time() + exit_wait_us;
    g_mutex_lock(&picks_mutex);
    while (picks_running > 0 && g_cond_wait_until(&picks_done, &picks_mutex, until)) {
    }
    g_mutex_unlock(&picks_mutex);
}

void pick_begun() {
    static gsize registered = 0;
    if (g_once_init_enter(&registered)) {
        std::atexit(wait_for_picks_at_exit);
        g_once_init_leave(&registered, 1);
    }
    g_mutex_lock(&picks_mutex);
    ++picks_running;
    g_mutex_unlock(&picks_mutex);
}

void pick_ended() {
    g_mutex_lock(&picks_mutex);
    --picks_running;
    g_cond_broadcast(&picks_done);
    g_mutex_unlock(&picks_mutex);
}

// One start's files: uris[from, from + count), taking `cost` of the room.
struct part_t {
    guint from;
    guint count;
    gsize cost;
};

// The parts of the selection, in its order, each as full as `room` lets it
// (at least one file a part).
std::vector<part_t> plan(const GPtrArray* uris, gsize room) {
    std::vector<part_t> parts;
    part_t part = {0, 0, 0};
    for (guint i = 0; i < uris->len; ++i) {
        const gsize cost = argv_budget_t::cost(std::strlen(static_cast<const gchar*>(g_ptr_array_index(uris, i))));
        if (part.count > 0 && part.cost + cost > room) {
            parts.push_back(part);
            part = {i, 0, 0};
        }
        ++part.count;
        part.cost += cost;
    }
    if (part.count > 0)
        parts.push_back(part);
    return parts;
}

// 128 random bits: no other request carries them by chance. Not a secret:
// anyone of this user may ask the program to scan anything.
std::string new_request_id() {
    gchar* id = g_strdup_printf("%08x%08x%08x%08x", g_random_int(), g_random_int(), g_random_int(), g_random_int());
    std::string out = id;
    g_free(id);
    return out;
}

// Part `number` of `count` of the request `id`, which holds `files` files in
// all: the program says how many files a part that never reached it held.
std::string part_argument(const std::string& id, std::size_t number, std::size_t count, std::size_t files) {
    return "--part=" + id + ":" + std::to_string(number) + ":" + std::to_string(count) + ":" + std::to_string(files);
}

// A start that handed its files over ends with 0; so does the program it
// became, when it is quit. Any other end is said, with the pid that the
// program's own log names it by.
void start_ended(GPid pid, gint status, gpointer files) {
    GError* error = nullptr;
    if (!g_spawn_check_wait_status(status, &error)) {
        g_warning("%s (pid %d), started to scan %u files, ended: %s", program_path(), static_cast<int>(pid),
                  GPOINTER_TO_UINT(files), error->message);
        g_error_free(error);
    }
    g_spawn_close_pid(pid);
}

class pick_t {
public:
    explicit pick_t(GPtrArray* selected) : selected_(selected), id_(new_request_id()) {}
    ~pick_t() {
        g_ptr_array_unref(selected_);
        if (uris_)
            g_ptr_array_unref(uris_);
    }
    pick_t(const pick_t&) = delete;
    pick_t& operator=(const pick_t&) = delete;

    void run() {
        uris_ = local_file_uris(selected_);
        if (uris_->len == 0)
            return;
        plan_parts(argv_budget_t::measure(fixed_arguments(false).data()).bytes());
        // The largest first: when the system takes it, it takes the others.
        std::size_t largest = largest_part();
        GError* error = nullptr;
        while (!start(largest, &error)) {
            if (!g_error_matches(error, G_SPAWN_ERROR, G_SPAWN_ERROR_TOO_BIG) || parts_[largest].count == 1) {
                said_not_started(largest, error);
                break;
            }
            // The system's limit is lower than the one measured: smaller
            // parts, planned again while none has started.
            g_error_free(error);
            error = nullptr;
            plan_parts(parts_[largest].cost / 2);
            largest = largest_part();
        }
        for (std::size_t i = 0; i < parts_.size(); ++i) {
            if (i == largest)
                continue;
            if (!start(i, &error))
                said_not_started(i, error);
        }
    }

private:
    // "setsid <program> --scan", and room for "--part=ID:N:M:F" with the
    // longest numbers when `part` is set; nullptr-ended.
    std::vector<const gchar*> fixed_arguments(bool part) {
        longest_part_ = part_argument(id_, G_MAXUINT, G_MAXUINT, G_MAXUINT);
        // setsid puts the program in a session of its own, so that it
        // outlives the file manager and is not stopped with it.
        std::vector<const gchar*> fixed = {"setsid", program_path(), "--scan"};
        if (part)
            fixed.push_back(longest_part_.c_str());
        fixed.push_back(nullptr);
        return fixed;
    }

    std::size_t largest_part() const {
        std::size_t largest = 0;
        for (std::size_t i = 1; i < parts_.size(); ++i)
            if (parts_[i].cost > parts_[largest].cost)
                largest = i;
        return largest;
    }

    // A selection in several starts takes the room of its part argument.
    void plan_parts(gsize room) {
        parts_ = plan(uris_, room);
        if (parts_.size() > 1)
            parts_ = plan(uris_, std::min(room, argv_budget_t::measure(fixed_arguments(true).data()).bytes()));
    }

    bool start(std::size_t i, GError** error) {
        const part_t& part = parts_[i];
        const std::string part_arg = part_argument(id_, i + 1, parts_.size(), uris_->len);
        const std::vector<const gchar*> fixed = fixed_arguments(false);
        std::vector<gchar*> argv;
        argv.reserve(part.count + fixed.size() + 1);
        for (const gchar* const* a = fixed.data(); *a; ++a)
            argv.push_back(const_cast<gchar*>(*a));
        if (parts_.size() > 1)
            argv.push_back(const_cast<gchar*>(part_arg.c_str()));
        for (guint f = 0; f < part.count; ++f)
            argv.push_back(static_cast<gchar*>(g_ptr_array_index(uris_, part.from + f)));
        argv.push_back(nullptr);
        GPid pid = 0;
        // The child is reaped by its watch, run by the file manager's main
        // loop, which also tells how it ended.
        if (!g_spawn_async(nullptr, argv.data(), nullptr,
                           static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
                           &pid, error))
            return false;
        g_child_watch_add(pid, start_ended, GUINT_TO_POINTER(part.count));
        return true;
    }

    void said_not_started(std::size_t i, GError* error) {
        g_warning("cannot start %s to scan %u files: %s", program_path(), parts_[i].count, error->message);
        g_error_free(error);
    }

    GPtrArray* selected_;
    GPtrArray* uris_ = nullptr;
    const std::string id_;
    std::string longest_part_;
    std::vector<part_t> parts_;
};

gpointer run_pick(gpointer data) {
    auto* pick = static_cast<pick_t*>(data);
    pick->run();
    delete pick;
    pick_ended();
    return nullptr;
}

} // namespace

void scan_starts_t::begin(GPtrArray* uris) {
    pick_begun();
    auto* pick = new pick_t(uris);
    GError* error = nullptr;
    if (GThread* thread = g_thread_try_new("kavex-scan-starts", run_pick, pick, &error)) {
        g_thread_unref(thread);
        return;
    }
    // No thread to be had: the starts are made here rather than not at all.
    g_warning("no thread for the starts of %s: %s", program_path(), error->message);
    g_error_free(error);
    run_pick(pick);
}

} // namespace kavex_nautilus
