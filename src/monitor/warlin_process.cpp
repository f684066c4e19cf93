#include "monitor/warlin_process.h"

#include <fcntl.h>
#include <libintl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "base/errno_text.h"
#include "base/pel_error.h"
#include "base/pid_file.h"
#include "base/text_utils.h"
#include "base/values.h"
#include "kavexdc/held_process.h"
#include "kavexdc/own_process.h"
#include "monitor/warlin_not_running.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// A pid file holds a few digits and a line feed; more is not a pid.
const size_t max_pid_file_bytes = 64;

// The whole text, blanks around it aside, as a decimal number above 1 (0 and
// negative numbers name process groups, 1 is init). 0 when it is not one.
pid_t parse_pid(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return 0;
    const auto end = text.find_last_not_of(" \t\r\n") + 1;
    long value = 0;
    for (auto i = begin; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX)
            return 0;
    }
    return value > 1 ? static_cast<pid_t>(value) : 0;
}

// Closed when it goes.
struct descriptor_t {
    explicit descriptor_t(int fd) : fd(fd) {}
    ~descriptor_t() {
        if (fd >= 0)
            ::close(fd);
    }
    descriptor_t(const descriptor_t&) = delete;
    descriptor_t& operator=(const descriptor_t&) = delete;
    int fd;
};

// What the pid file says, read from the open file; "" when it holds more
// than a pid can be.
std::string read_pid_text(int fd) {
    char buf[max_pid_file_bytes + 1];
    ssize_t n;
    do {
        n = ::read(fd, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    return n > 0 && static_cast<size_t>(n) <= max_pid_file_bytes ? std::string(buf, static_cast<size_t>(n))
                                                                 : std::string();
}

} // namespace

warlin_process_t::warlin_process_t(const std::string& path, const std::string& program) {
    // Never through a link, and never waiting for a writer of a FIFO: the
    // window waits for this.
    const descriptor_t file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = file.fd < 0 ? errno : EINVAL;
        PEL_LOG(LOG_WARNING,
                pel_utils::format("cannot open pidfile: %s - %s", path.c_str(), pel_utils::errno_text(err).c_str()));
        throw warlin_not_running_t();
    }
    const std::string text = read_pid_text(file.fd);
    // Asked of the file read, not of whatever is at the path by now.
    const pid_t holder = pel_utils::file_lock_holder(file.fd);
    if (holder <= 0) {
        PEL_LOG(LOG_WARNING, pel_utils::format("pidfile is unlocked already: %s", path.c_str()));
        throw warlin_not_running_t();
    }
    const pid_t pid = parse_pid(text);
    if (pid == 0)
        throw pel_error_t("", gettext("pidfile holds no usable pid: ") + path);
    if (pid != holder)
        throw pel_error_t("", pel_utils::format(gettext("pidfile names %d, but its lock is held by %d: %s"), pid,
                                                holder, path.c_str()));

    // Held first, looked at afterwards (held_process.h).
    const int fd = file.fd;
    held_.reset(new kavex::dc::held_process_t(pid, [fd, &path, &program](pid_t p) {
        if (pel_utils::file_lock_holder(fd) != p)
            return pel_utils::format(gettext("pidfile is no longer locked by %d: %s"), p, path.c_str());
        if (!kavex::dc::is_mine(p))
            return pel_utils::format(gettext("pidfile names process %d of another user: %s"), p, path.c_str());
        const std::string monitor = kavex::dc::real_path(program);
        if (monitor.empty() || kavex::dc::program_of(p) != monitor)
            return pel_utils::format(gettext("pidfile names process %d, which does not run %s: %s"), p, program.c_str(),
                                     path.c_str());
        return std::string();
    }));
    if (held_->gone())
        throw warlin_not_running_t();
    if (!held_->refusal().empty())
        throw pel_error_t("", held_->refusal());
}

warlin_process_t::~warlin_process_t() = default;

pid_t warlin_process_t::pid() const { return held_->pid(); }

int warlin_process_t::signal(int sig) const {
    PEL_LOG(LOG_DEBUG, pel_utils::format("kill(%d, %d)", static_cast<int>(pid()), sig));
    const int sent = held_->signal(sig);
    const int err = errno;
    if (sent != 0 && held_->hold_error() != 0) {
        // Without a hold on the process its number may name another one by
        // the time of the signal: nothing was sent.
        PEL_LOG(LOG_WARNING, pel_utils::format("cannot hold process %d to signal it - %s", static_cast<int>(pid()),
                                               pel_utils::errno_text(err).c_str()));
    }
    errno = err;
    return sent;
}

std::string warlin_process_t::installed_program() { return values::kavex_bin_dir() + "/kavex-warlin"; }

} // namespace pel
