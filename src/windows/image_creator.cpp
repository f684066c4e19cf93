#include "windows/image_creator.h"

#include <libintl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <exception>

#include <boost/enable_shared_from_this.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/mutex.hpp>

#include "base/text_utils.h"
#include "base/pel_io.h"
#include "log/pel_log.h"
#include "windows/image_pipeline.h"

namespace pel {

namespace {

std::string trimmed(std::string text) {
    const std::string::size_type end = text.find_last_not_of(" \t\r\n");
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

// "<dir>/<base name>.gz", the base name taken after trailing slashes are cut.
std::string target_of(std::string device, const std::string& dir) {
    while (!device.empty() && device.back() == '/')
        device.pop_back();
    const std::string::size_type slash = device.rfind('/');
    const std::string base = slash == std::string::npos ? device : device.substr(slash + 1);
    return dir + "/" + base + ".gz";
}

bool failed(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }

// A program that exited with an error makes a failure even when the other
// was then ended by a signal (dd by the broken pipe of a failed gzip). An
// end by a signal alone is a cancellation only when the user asked for one:
// the system ends programs too (gzip out of memory), and that is a failure.
image_creator_t::IMAGE_STATUS status_of(const image_pipeline_t::outcome_t& o, bool cancel_asked) {
    if (failed(o.dd_status) || failed(o.gzip_status))
        return image_creator_t::IMAGE_FAILED;
    if (WIFSIGNALED(o.dd_status) || WIFSIGNALED(o.gzip_status))
        return cancel_asked ? image_creator_t::IMAGE_CANCELLED : image_creator_t::IMAGE_FAILED;
    return image_creator_t::IMAGE_CREATED;
}

void add_line(std::string& text, const std::string& line) {
    if (!line.empty())
        text += (text.empty() ? "" : "\n") + line;
}

std::string ended_by_signal(const char* program, int status) {
    const int sig = WTERMSIG(status);
    return pel_utils::format(gettext("%s was ended by signal %d (%s)"), program, sig, strsignal(sig));
}

// A program ended by a signal says nothing itself: what ended it is told
// where that is why the image failed (no program exited with an error).
// dd's broken pipe only follows gzip's end, which is told. Then what the
// programs wrote to their error output.
std::string errors_of(const image_pipeline_t::outcome_t& o) {
    std::string text;
    if (!failed(o.dd_status) && !failed(o.gzip_status)) {
        if (WIFSIGNALED(o.dd_status) && !(WTERMSIG(o.dd_status) == SIGPIPE && WIFSIGNALED(o.gzip_status)))
            add_line(text, ended_by_signal("dd", o.dd_status));
        if (WIFSIGNALED(o.gzip_status))
            add_line(text, ended_by_signal("gzip", o.gzip_status));
    }
    add_line(text, trimmed(o.dd_errors));
    add_line(text, trimmed(o.gzip_errors));
    return text;
}

} // namespace

struct image_creator_t::impl : boost::enable_shared_from_this<image_creator_t::impl> {
    void start(const boost::shared_ptr<drive_t>& drive, const std::string& dir) {
        boost::mutex::scoped_lock l(lock);
        if (active) {
            PEL_LOG(LOG_WARNING, "an image is already being created");
            return;
        }
        target = target_of(drive->getName(), dir);
        PEL_LOG(LOG_DEBUG, "cmd = dd if=" << drive->getName() << " bs=10k | gzip > " << target);
        process = boost::make_shared<image_pipeline_t>(drive->getName(), target);
        active = true;
        cancelled = false;
        l.unlock();

        boost::shared_ptr<impl> self = shared_from_this();
        try {
            process->start([self](const image_pipeline_t::outcome_t& o) {
                self->completed(status_of(o, self->cancel_asked()), errors_of(o));
            });
        } catch (const std::exception& e) {
            completed(IMAGE_FAILED, e.what());
        }
    }

    // On the reaper's thread (or the GTK thread for a start that failed).
    void completed(IMAGE_STATUS status, const std::string& errors) {
        {
            boost::mutex::scoped_lock l(lock);
            active = false;
        }
        try {
            boost::shared_ptr<impl> self = shared_from_this();
            pel_io->post([self, status, errors] { self->finished(status, errors); }, 0);
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "Couldn't call finished: " << e.what());
        }
    }

    bool is_active() {
        boost::mutex::scoped_lock l(lock);
        return active;
    }

    void cancel() {
        boost::mutex::scoped_lock l(lock);
        if (!process || !active)
            return;
        cancelled = true;
        process->stop();
    }

    bool cancel_asked() {
        boost::mutex::scoped_lock l(lock);
        return cancelled;
    }

    std::string get_status() {
        std::string path;
        {
            boost::mutex::scoped_lock l(lock);
            if (!active)
                return std::string();
            path = target;
        }
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return std::string();
        const std::pair<double, std::string> size = pel_utils::file_size_str(static_cast<int64_t>(st.st_size));
        return pel_utils::format(gettext("Creating image %s: %d %s currently created."), path.c_str(),
                                 static_cast<int>(size.first), size.second.c_str());
    }

    boost::shared_ptr<image_pipeline_t> process;
    bool active = false;
    // The user pressed Cancel during the current image.
    bool cancelled = false;
    boost::mutex lock;
    std::string target;
    finished_signal_t finished;
};

image_creator_t::image_creator_t() : impl_(boost::make_shared<impl>()), finished(impl_->finished) {}

void image_creator_t::start(boost::shared_ptr<drive_t> drive, std::string dir) { impl_->start(drive, dir); }

bool image_creator_t::is_active() const { return impl_->is_active(); }

void image_creator_t::cancel() { impl_->cancel(); }

std::string image_creator_t::get_status() const { return impl_->get_status(); }

} // namespace pel
