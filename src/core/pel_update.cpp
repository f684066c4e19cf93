#include "core/pel_update.h"

#include <libintl.h>
#include <syslog.h>

#include "base/pel_process.h"
#include "base/shell_quote.h"
#include "base/text_utils.h"
#include "base/values.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// Quoted: the installation directory may lie under a staging root with
// blanks in its name.
std::string update_command() {
    static const std::string script = values::kavex_bin_dir() + "/scripts/kavex-pel/update.sh";
    return pel_utils::shell_quote(script);
}

} // namespace

struct pel_update_t::impl {
    impl()
        : process(update_command()),
          started(process.started.connect([this]() { updater_started(); })),
          exited(process.exited_gui.connect([this](int status) { updater_exited(status); })) {}

    void updater_started() { sig_started(); }

    void updater_exited(int status) {
        if (status != 0)
            PEL_LOG(LOG_INFO, pel_utils::format(gettext("Updater finished (status: %d)"), status));
        else
            PEL_LOG(LOG_INFO, gettext("Bases have been updated."));
        sig_finished();
        sig_exited(status);
    }

    boost::signals2::signal<void()> sig_started;
    boost::signals2::signal<void()> sig_finished;
    boost::signals2::signal<void(int)> sig_exited;
    pel_process_t process;
    // The child may outlive the runner and still report its end: the
    // connections go first.
    boost::signals2::scoped_connection started;
    boost::signals2::scoped_connection exited;
};

pel_update_t::pel_update_t()
    : impl_(new impl),
      sig_started(impl_->sig_started),
      sig_finished(impl_->sig_finished),
      sig_exited(impl_->sig_exited) {}

void pel_update_t::start(update_mode_t mode) {
    // Both modes run the script alone, without arguments.
    if (mode == normal || mode == after_agent)
        impl_->process.set_command(update_command());
    if (impl_->process.active()) {
        PEL_LOG(LOG_WARNING, gettext("updater already started"));
        return;
    }
    impl_->process.start(false);
}

void pel_update_t::stop() { impl_->process.stop(); }

bool pel_update_t::active() const { return impl_->process.active(); }

} // namespace pel
