#include "base/after_turn.h"

#include "base/gtk_thread_check.h"
#include "base/logged_call.h"

namespace pel {

namespace {

// Above the default priority of input events and the job queue: the source
// is ready at once, so the main loop's next turn runs it and nothing else,
// and an event that comes meanwhile finds the view as it will be drawn.
const gint call_priority = G_PRIORITY_HIGH;

} // namespace

after_turn_t::after_turn_t(const boost::function<void()>& call) : call_(call) {}

after_turn_t::~after_turn_t() {
    if (source_ != 0)
        g_source_remove(source_);
}

void after_turn_t::ask() {
    PEL_ASSERT_GTK_THREAD();
    if (source_ == 0)
        source_ = g_idle_add_full(call_priority, &after_turn_t::on_idle, this, nullptr);
}

void after_turn_t::run_now() {
    if (source_ == 0)
        return;
    g_source_remove(source_);
    run();
}

gboolean after_turn_t::on_idle(gpointer data) {
    static_cast<after_turn_t*>(data)->run();
    return FALSE;
}

void after_turn_t::run() {
    // Cleared first: the call may ask again, and the source that ran is
    // gone once this returns.
    source_ = 0;
    logged_call(call_);
}

} // namespace pel
