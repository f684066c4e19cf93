#include "scanner/pel_scanner.h"

#include <fcntl.h>
#include <libintl.h>
#include <sys/stat.h>
#include <syslog.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <boost/asio/io_service.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "base/display_name.h"
#include "base/disk_utils.h"
#include "base/errno_text.h"
#include "base/fs.h"
#include "base/fs_list.h"
#include "base/pel_error.h"
#include "base/thread_pool.h"
#include "fileact/unique_fd.h"
#include "kavexdc/kavexd_connector.h"
#include "kavexdc/kavexd_scanner.h"
#include "kavexdc/kavexd_settings.h"
#include "kavexdc/networkd_error.h"
#include "log/pel_log.h"
#include "scanner/answer_lines.h"
#include "scanner/exclusion_list.h"
#include "scanner/pel_scanner_cure.h"
#include "scanner/pel_timer.h"
#include "scanner/scan_refused.h"
#include "journal/journal.h"

namespace pel {

pel_scanner_t* pel_scanner = nullptr;

namespace {

// A cure holds the file, and then its cured copy, in memory: nothing larger
// than this is sent, whatever the settings allow.
const uint64_t default_cure_cap = uint64_t(256) << 20;
// How long a cure waits for the daemon when the settings name no time-out.
const unsigned default_cure_seconds = 60;
// Cures run one at a time, in the order they were asked for: each holds its
// file, and then the cured copy, in memory, and a slow answer holds the next
// cure for its bound at most.
const std::size_t cure_workers = 1;

const char* const component = "Scanner";

uint64_t size_limit_bytes(int max_size_kb) { return max_size_kb > 0 ? uint64_t(max_size_kb) * 1024 : 0; }

kavexd_settings_t::predicate_t excluded_by(const std::vector<std::string>& entries) {
    std::shared_ptr<const exclusion_list_t> list(new exclusion_list_t(entries));
    return [list](const std::string& path) { return list->is_path_excluded(path); };
}

// The line a result gets for an object the daemon gave no answer for: in the
// daemon's own words for an aborted object, so that it counts among the
// objects skipped with an error, with the reason after them.
std::string not_scanned_line(const std::string& path, const std::string& reason) {
    return path + " - scanning of this object is aborted (" + reason + ")";
}

std::string no_answer_within(unsigned seconds) {
    char text[128];
    std::snprintf(text, sizeof text, gettext("no answer within %u seconds"), seconds);
    return text;
}

// Breaks off a cure's request once its bound has passed: the connection is
// shut down, and again every moment while the request still runs (it may not
// have been open yet), so that the request ends as an input/output error.
class cure_deadline_t {
public:
    cure_deadline_t(boost::asio::io_service& io, kavexd_connector_t& connector, unsigned seconds)
        : state_(std::make_shared<state_t>(io, connector)) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->timer.expires_after(std::chrono::seconds(seconds));
        arm(state_);
    }
    ~cure_deadline_t() {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->connector = nullptr;
        state_->timer.cancel();
    }
    cure_deadline_t(const cure_deadline_t&) = delete;
    cure_deadline_t& operator=(const cure_deadline_t&) = delete;

    bool passed() const {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->passed;
    }

private:
    struct state_t {
        state_t(boost::asio::io_service& io, kavexd_connector_t& c) : timer(io), connector(&c) {}
        // The timer is only touched under the mutex.
        std::mutex mutex;
        boost::asio::steady_timer timer;
        // None once the request has ended.
        kavexd_connector_t* connector;
        bool passed = false;
    };

    // Under the state's mutex.
    static void arm(const std::shared_ptr<state_t>& state) {
        state->timer.async_wait([state](const boost::system::error_code& e) {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (e || !state->connector)
                return;
            state->passed = true;
            state->connector->abort();
            state->timer.expires_after(std::chrono::milliseconds(100));
            arm(state);
        });
    }

    std::shared_ptr<state_t> state_;
};

// Failures the user should hear of: the log and the journal. The journal
// must not take a cure worker or a scan down with it.
void report_error(const std::string& text) {
    PEL_LOG(LOG_WARNING, text);
    try {
        journal()->mess(notify::errors, component, text);
    } catch (const std::exception& e) {
        PEL_LOG(LOG_ERR, "scanner: cannot write to the journal: " << e.what());
    }
}

} // namespace

struct pel_scanner_t::impl {
    explicit impl(const std::string& socket_path);
    ~impl();

    void scan(const std::vector<std::string>& paths, bool automatic, const std::vector<std::string>& excluded,
              bool check_archives, int time_out, int max_size_kb);
    void start_scan(const std::vector<std::string>& paths, bool automatic, const std::vector<std::string>& excluded,
                    bool check_archives, int time_out, int max_size_kb);
    void cure(const std::string& path, bool monitor);
    void check_for_scan_boot(std::vector<std::string>& paths);
    void scan_boot_thread(const std::vector<std::string>& disks);
    void cure_thread(const std::string& path, bool monitor, const cure_limits_t& limits);
    void cure_boot_thread(const std::string& disk, const cure_limits_t& limits);
    void post_cured(cure_outcome_t outcome);

    void result(const daemon_result_t& answer);
    void log_permission_denied(const daemon_result_t& answer);
    void path_producing_completed() { path_producing_done = true; }
    void finished();

    boost::asio::io_service io;
    std::unique_ptr<boost::asio::io_service::work> work;
    const std::string socket_path;
    std::unique_ptr<kavexd_scanner_t> client;
    std::atomic<bool> active{false};
    // Held while a scan is accepted and while one's end is announced: a scan
    // seen ended has had its end handed on, so that the next scan's start
    // cannot overtake it.
    std::mutex start_mutex;
    // The person stopped the current scan.
    std::atomic<bool> stopped{false};
    mutable std::mutex outcome_mutex;
    scan_outcome_t last_outcome;
    // What the current or last scan was asked to scan; under outcome_mutex.
    std::vector<std::string> scan_paths;
    // The stopwatch is read on the GTK thread and stopped on the I/O thread.
    mutable std::mutex timer_mutex;
    pel_timer_t timer;
    std::atomic<bool> automatic{false};
    std::atomic<bool> enabled{false};
    std::atomic<bool> es_rights{false};
    std::atomic<uint64_t> boot_scanned{0};
    std::atomic<uint64_t> not_scanned{0};
    // GTK thread only.
    boost::function<cure_limits_t()> cure_limits_source;
    std::unique_ptr<thread_pool_t> cure_pool;
    std::mutex result_mutex;
    std::atomic<bool> path_producing_done{false};

    result_report_t result_report;
    file_cured_t file_cured;
    notification_t scanner_started;
    notification_t scanner_finished;
    notification_t daemon_unreachable;

    std::thread io_thread;
};

pel_scanner_t::impl::impl(const std::string& socket_path)
    : work(new boost::asio::io_service::work(io)),
      socket_path(socket_path),
      client(new kavexd_scanner_t(io, socket_path)),
      cure_pool(new thread_pool_t(cure_workers)) {
    client->on_result.connect([this](const daemon_result_t& r) { result(r); });
    client->on_permission_denied.connect([this](const daemon_result_t& r) { log_permission_denied(r); });
    client->on_scanning_completed.connect([this] { finished(); });
    client->on_path_producing_completed.connect([this] { path_producing_completed(); });
    client->on_daemon_lost.connect([this] { daemon_unreachable(); });
    io_thread = std::thread([this] { io.run(); });
}

// The program keeps its front end to the end; tests do not. The daemon
// client's and the cure worker's threads end first, since they call back
// into this object, then the I/O thread.
pel_scanner_t::impl::~impl() {
    client.reset();
    cure_pool.reset();
    work.reset();
    io.stop();
    if (io_thread.joinable())
        io_thread.join();
}

void pel_scanner_t::impl::scan(const std::vector<std::string>& paths, bool automatic_actions,
                               const std::vector<std::string>& excluded, bool check_archives, int time_out,
                               int max_size_kb) {
    if (!enabled || !es_rights)
        return;
    {
        std::lock_guard<std::mutex> start(start_mutex);
        if (active)
            throw pel_error_t("", gettext("scanning already active!"));
        active = true;
        stopped = false;
        path_producing_done = false;
        {
            std::lock_guard<std::mutex> lock(outcome_mutex);
            scan_paths = paths;
        }
        {
            std::lock_guard<std::mutex> lock(timer_mutex);
            timer.reset();
            timer.start();
        }
        scanner_started();
    }

    try {
        start_scan(paths, automatic_actions, excluded, check_archives, time_out, max_size_kb);
    } catch (...) {
        // The scan never started: nobody would ever announce its end.
        finished();
        throw;
    }
}

void pel_scanner_t::impl::start_scan(const std::vector<std::string>& paths, bool automatic_actions,
                                     const std::vector<std::string>& excluded, bool check_archives, int time_out,
                                     int max_size_kb) {
    for (const std::string& p : paths)
        PEL_LOG(LOG_INFO, "scan:" << p);
    automatic = automatic_actions;

    kavexd_settings_t settings;
    settings.scan_switch_1 = check_archives;
    settings.scan_switch_2 = check_archives;
    settings.file_timeout = static_cast<uint64_t>(time_out);
    // In 64 bits: 4 GiB and more must not wrap into a small limit or none.
    settings.max_file_size = size_limit_bytes(max_size_kb);
    settings.is_excluded = excluded_by(scan_exclusions(excluded));
    std::vector<std::string> remote, selected_remote;
    try {
        const pel_utils::fs_list_scope_t one_mount_reading;
        remote = pel_utils::get_remote_paths();
        selected_remote = pel_utils::get_selected_remote_paths(paths);
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, "scan: mounted file systems unknown: " << e.what());
    }
    settings.is_remote = excluded_by(remote);
    settings.is_selected_remote = excluded_by(selected_remote);

    boot_scanned = 0;
    not_scanned = 0;
    std::vector<std::string> files(paths);
    check_for_scan_boot(files);
    if (!client->scan(files, settings))
        finished();
}

void pel_scanner_t::impl::check_for_scan_boot(std::vector<std::string>& paths) {
    std::vector<std::string> rest;
    std::vector<std::string> boot;
    for (const std::string& p : paths) {
        if (!disk_utils::is_disk(p))
            rest.push_back(p);
        else if (!fs::access_read_to_file(p))
            result_report(p,
                          std::vector<std::string>(1, p + " - scanning of this object is aborted (Permission denied)"),
                          automatic, scanned_file_t());
        else
            boot.push_back(p);
    }
    paths.swap(rest);
    if (!boot.empty())
        scan_boot_thread(boot);
}

void pel_scanner_t::impl::scan_boot_thread(const std::vector<std::string>& disks) {
    size_t done = 0;
    try {
        kavexd_settings_t settings;
        kavexd_connector_t connector(io, socket_path, settings);
        for (; done < disks.size(); ++done) {
            const daemon_result_t answer = connector.scan_boot(disks[done], false);
            if (answer.code() != 1)
                ++boot_scanned;
            if (!answer.ok())
                boost::asio::post(io, [this, answer] { result(answer); });
        }
    } catch (const std::exception& e) {
        report_error(disks[done] + " - " + e.what());
        // This disk and those after it were not examined: each is reported
        // as such, not left out as if its boot record were clean.
        for (; done < disks.size(); ++done) {
            ++not_scanned;
            result_report(disks[done], std::vector<std::string>(1, not_scanned_line(disks[done], e.what())), automatic,
                          scanned_file_t());
        }
        if (dynamic_cast<const boost::system::system_error*>(&e))
            daemon_unreachable();
    }
}

void pel_scanner_t::impl::cure(const std::string& path, bool monitor) {
    cure_outcome_t refused;
    refused.path = path;
    refused.monitor = monitor && !disk_utils::is_disk(path);
    // Refused cures have an outcome too: whoever asked hears why, and knows
    // that nothing more will come of it.
    if (!es_rights) {
        refused.reason = scan_blocked_text();
        post_cured(refused);
        return;
    }
    if (!enabled) {
        refused.reason = gettext("Scanner is not available");
        post_cured(refused);
        daemon_unreachable();
        return;
    }
    // The settings as they are now, on the GTK thread that owns them.
    const cure_limits_t limits = cure_limits_source ? cure_limits_source() : cure_limits(0, 0);
    if (disk_utils::is_disk(path)) {
        if (!fs::access_to_file(path))
            throw pel_error_t("", std::string(gettext("cannot read")) + " " + path + " - " + gettext("access denied"));
        cure_pool->push([this, path, limits] { cure_boot_thread(path, limits); });
        return;
    }
    cure_pool->push([this, path, monitor, limits] { cure_thread(path, monitor, limits); });
}

void pel_scanner_t::impl::cure_thread(const std::string& path, bool monitor, const cure_limits_t& limits) {
    cure_outcome_t outcome;
    outcome.path = path;
    outcome.monitor = monitor;
    try {
        // The file as it is sent: only that file may be replaced by what
        // comes back. It is read through the descriptor its identity is
        // taken from, so that the two are of one file; neither a link nor a
        // pipe put in its place since it was looked at is followed or waited
        // on.
        boost::optional<file_identity_t> sent = file_identity_t::of(path);
        const fileact::unique_fd_t file(sent ? ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                                             : -1);
        if (sent)
            sent = file.valid() ? file_identity_t::of(file.get()) : boost::none;
        if (!sent) {
            outcome.reason =
                errno == EINVAL || errno == ELOOP ? gettext("is not a regular file") : pel_utils::errno_text(errno);
        } else if (sent->size > limits.max_size) {
            PEL_LOG(LOG_WARNING, "cure: " << path << " is larger than " << limits.max_size << " bytes, not sent");
            outcome.reason = gettext("file too large");
        } else {
            kavexd_settings_t settings;
            kavexd_connector_t connector(io, socket_path, settings);
            daemon_result_t answer;
            bool late = false;
            {
                const cure_deadline_t deadline(io, connector, limits.answer_seconds);
                answer = connector.cure_file(path, file.get());
                late = deadline.passed();
            }
            if (late) {
                outcome.reason = no_answer_within(limits.answer_seconds);
            } else if (answer.error()) {
                // The daemon judged nothing: the file is not cured, and
                // nothing meant for a file the daemon found incurable is done
                // to it.
                outcome.reason = answer.error().message();
                daemon_unreachable();
            } else if (file_identity_t::of(path) != sent) {
                // Written to, or another file put in its place, while it was
                // read or judged: the answer is about a file that is gone.
                outcome.reason = gettext("the file changed while it was being cured");
            } else {
                judge_cure_answer(answer, outcome);
                outcome.identity = sent;
            }
        }
    } catch (const boost::system::system_error& e) {
        // The daemon could not be reached, or the file could not be read to
        // be sent: not a word of the daemon's either way.
        outcome.reason = e.code().message();
        if (e.code().category() == networkd_category())
            daemon_unreachable();
    } catch (const std::exception& e) {
        outcome.reason = e.what();
    }
    if (outcome.verdict == cure_outcome_t::not_cured)
        PEL_LOG(LOG_WARNING, "cure: " << path << ": " << outcome.reason);
    post_cured(std::move(outcome));
}

void pel_scanner_t::impl::cure_boot_thread(const std::string& disk, const cure_limits_t& limits) {
    cure_outcome_t outcome;
    outcome.path = disk;
    try {
        kavexd_settings_t settings;
        kavexd_connector_t connector(io, socket_path, settings);
        const cure_deadline_t deadline(io, connector, limits.answer_seconds);
        try {
            const daemon_result_t answer = connector.scan_boot(disk, true);
            // Whatever the daemon said of a boot record it was asked to cure,
            // it counts as cured.
            outcome.verdict = answer.ok() ? cure_outcome_t::clean : cure_outcome_t::cured;
            outcome.lines = answer.report();
        } catch (const boost::system::system_error&) {
            if (!deadline.passed())
                throw;
            outcome.reason = no_answer_within(limits.answer_seconds);
        }
    } catch (const boost::system::system_error& e) {
        outcome.reason = e.code().category() == networkd_category() ? e.code().message() : std::string(e.what());
        daemon_unreachable();
    } catch (const std::exception& e) {
        outcome.reason = e.what();
    }
    if (outcome.verdict == cure_outcome_t::not_cured)
        PEL_LOG(LOG_WARNING, "cure: " << disk << ": " << outcome.reason);
    post_cured(std::move(outcome));
}

void pel_scanner_t::impl::post_cured(cure_outcome_t outcome) {
    boost::asio::post(io, [this, outcome = std::move(outcome)] { file_cured(outcome); });
}

void pel_scanner_t::impl::result(const daemon_result_t& answer) {
    std::lock_guard<std::mutex> lock(result_mutex);
    if (answer.ok())
        return;
    if (answer.error()) {
        // No answer from the daemon, even after waiting for its return: the
        // object was not scanned, and must not pass for clean.
        ++not_scanned;
        result_report(answer.path(),
                      std::vector<std::string>(1, not_scanned_line(answer.path(), answer.error().message())), automatic,
                      scanned_file_t());
        return;
    }
    // Without lines of its own and without a name the answer says only that
    // the object is not clean: the lines made from its code show it, but name
    // nothing an action could be chosen for.
    const bool named = !answer.report().empty() || !answer.viruses().empty();
    if (automatic && !named && answer.code() != answer_code::read_error)
        PEL_LOG(LOG_WARNING, "scan: " << answer.path() << ": the daemon named nothing, no automatic action");
    scanned_file_t file;
    file.judged = answer.sent();
    file.changed = answer.changed_while_read();
    result_report(answer.path(), answer_lines(answer), automatic && named, file);
}

void pel_scanner_t::impl::log_permission_denied(const daemon_result_t& answer) {
    try {
        journal()->mess(notify::errors, component,
                        pel_utils::display_path(answer.path()) + " - " + gettext("permission denied"));
    } catch (const std::exception& e) {
        PEL_LOG(LOG_ERR, "scanner: cannot write to the journal: " << e.what());
    }
}

void pel_scanner_t::impl::finished() {
    std::lock_guard<std::mutex> start(start_mutex);
    scan_outcome_t outcome;
    {
        std::lock_guard<std::mutex> lock(timer_mutex);
        timer.stop();
        outcome.seconds = timer.get();
    }
    outcome.scanned = client->answered() + boot_scanned;
    outcome.not_scanned = not_scanned;
    outcome.size = client->total_scan_size();
    outcome.stopped = stopped;
    {
        std::lock_guard<std::mutex> lock(outcome_mutex);
        last_outcome = outcome;
    }
    active = false;
    scanner_finished();
}

pel_scanner_t::pel_scanner_t(const std::string& socket_path)
    : impl_(new impl(socket_path)),
      result_report(impl_->result_report),
      file_cured(impl_->file_cured),
      scanner_started(impl_->scanner_started),
      scanner_finished(impl_->scanner_finished),
      daemon_unreachable(impl_->daemon_unreachable) {}

void pel_scanner_t::scan(const std::vector<std::string>& paths, const bool& automatic,
                         const std::vector<std::string>& excluded, const bool& check_archives, int time_out,
                         int max_size_kb) {
    impl_->scan(paths, automatic, excluded, check_archives, time_out, max_size_kb);
}

void pel_scanner_t::cure(const std::string& path, bool monitor) { impl_->cure(path, monitor); }

void pel_scanner_t::set_cure_limits(const boost::function<cure_limits_t()>& source) {
    impl_->cure_limits_source = source;
}

cure_limits_t cure_limits(int max_size_kb, int file_timeout_seconds) {
    cure_limits_t limits;
    limits.max_size = default_cure_cap;
    if (max_size_kb > 0)
        limits.max_size = std::min(limits.max_size, size_limit_bytes(max_size_kb));
    limits.answer_seconds =
        file_timeout_seconds > 0 ? static_cast<unsigned>(file_timeout_seconds) : default_cure_seconds;
    return limits;
}

void pel_scanner_t::pause() {
    impl_->client->pause();
    std::lock_guard<std::mutex> lock(impl_->timer_mutex);
    impl_->timer.stop();
}

void pel_scanner_t::cont() {
    impl_->client->cont();
    std::lock_guard<std::mutex> lock(impl_->timer_mutex);
    impl_->timer.start();
}

void pel_scanner_t::stop() {
    if (impl_->active)
        impl_->stopped = true;
    impl_->client->stop();
}

void pel_scanner_t::daemon_answers(bool answers) { impl_->client->daemon_answers(answers); }

std::vector<std::string> pel_scanner_t::paths() const {
    std::lock_guard<std::mutex> lock(impl_->outcome_mutex);
    return impl_->scan_paths;
}

scan_outcome_t pel_scanner_t::outcome() const {
    std::lock_guard<std::mutex> lock(impl_->outcome_mutex);
    return impl_->last_outcome;
}

bool pel_scanner_t::is_active() const { return impl_->active; }
bool pel_scanner_t::is_paused() const { return impl_->client->is_paused(); }
bool pel_scanner_t::is_path_producing_done() const { return impl_->path_producing_done; }
bool pel_scanner_t::enabled() const { return impl_->enabled; }
void pel_scanner_t::set_enabled(bool enabled) { impl_->enabled = enabled; }
bool pel_scanner_t::es_rights() const { return impl_->es_rights; }
void pel_scanner_t::set_es_rights(bool granted) { impl_->es_rights = granted; }

uint64_t pel_scanner_t::scanned() const { return impl_->client->answered() + impl_->boot_scanned; }
uint64_t pel_scanner_t::not_scanned() const { return impl_->not_scanned; }
uint64_t pel_scanner_t::total_scan_size() const { return impl_->client->total_scan_size(); }
double pel_scanner_t::progress() const { return impl_->client->progress(); }
std::string pel_scanner_t::current() const { return impl_->client->current_file(); }

int64_t pel_scanner_t::time() const {
    std::lock_guard<std::mutex> lock(impl_->timer_mutex);
    return impl_->timer.get();
}

unsigned pel_scanner_t::get_virus_records_number() {
    kavexd_settings_t settings;
    kavexd_connector_t connector(impl_->io, impl_->socket_path, settings);
    return connector.get_virus_records_number();
}

} // namespace pel
