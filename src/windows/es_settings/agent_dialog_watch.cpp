#include "windows/es_settings/agent_dialog_watch.h"

#include <deque>

#include <boost/make_shared.hpp>
#include <boost/signals2/connection.hpp>

#include <glib.h>

#include "base/agent_dialog_record.h"
#include "base/owned_lock_file.h"
#include "base/pel_su.h"
#include "journal/journal.h"
#include "log/pel_log.h"
#include "windows/es_settings/agent_dialog_verdict.h"

namespace pel {
namespace es_settings {

namespace {

// While a dialog of root's still holds the lock after its front end ended
// (a front end that ends before its child), the lock is looked at again
// twice a second.
const guint poll_interval_ms = 500;

} // namespace

struct agent_dialog_watch_t::impl {
    explicit impl(const std::string& l) : lock_file(l) {}
    ~impl() {
        if (poll_source)
            g_source_remove(poll_source);
    }

    // One start of the dialog's front end.
    struct start_t {
        pel_utils::dialog_time_t at;
        bool other_open;
    };

    // Only a dialog run as root counts: anyone may lock a file of their
    // own in /tmp, and nothing of another user's is read as the dialog.
    bool dialog_open() const { return pel_utils::owned_file_locked(lock_file, 0); }

    void started() { starts.push_back(start_t{pel_utils::dialog_time_t::clock::now(), dialog_open()}); }

    void exited(int status) {
        PEL_LOG(LOG_DEBUG, "agent configuration dialog: its root front end ended with status " << status);
        // An end goes with the earliest start not ended yet.
        if (starts.empty())
            return;
        ended.push_back(starts.front());
        starts.pop_front();
        settle();
    }

    // Tells of every ended start once no dialog holds the lock.
    void settle() {
        if (ended.empty())
            return;
        if (dialog_open()) {
            if (!poll_source)
                poll_source = g_timeout_add(poll_interval_ms, &impl::poll, this);
            return;
        }
        const boost::optional<pel_utils::dialog_record_t> record = pel_utils::read_dialog_record(lock_file);
        // Looked at once the record was read: a dialog of this start that
        // recorded is told of by its record whatever came after.
        const bool place_taken = pel_utils::root_lock_place_taken(lock_file);
        while (!ended.empty()) {
            const start_t start = ended.front();
            ended.pop_front();
            tell(judge_dialog(record, start.at, start.other_open, place_taken));
        }
    }

    static gboolean poll(gpointer data) {
        impl* self = static_cast<impl*>(data);
        if (self->dialog_open())
            return TRUE;
        self->poll_source = 0;
        self->settle();
        return FALSE;
    }

    static void tell(const dialog_verdict_t& verdict) {
        PEL_LOG(LOG_INFO, "agent configuration dialog: " << verdict.text);
        journal()->mess(verdict.type, "Pelmora", verdict.text);
    }

    const std::string lock_file;
    std::deque<start_t> starts;
    std::deque<start_t> ended;
    guint poll_source = 0;
    boost::signals2::scoped_connection on_started;
    boost::signals2::scoped_connection on_exited;
    boost::signals2::scoped_connection on_not_started;
};

agent_dialog_watch_t::agent_dialog_watch_t(pel_su_t& gui, const std::string& lock_file)
    : impl_(boost::make_shared<impl>(lock_file)) {
    impl* self = impl_.get();
    self->on_started = gui.started.connect([self] { self->started(); });
    self->on_exited = gui.exited_gui.connect([self](int status) { self->exited(status); });
    self->on_not_started = gui.not_started.connect([](bool) { impl::tell(not_started_verdict()); });
}

agent_dialog_watch_t::~agent_dialog_watch_t() = default;

} // namespace es_settings
} // namespace pel
