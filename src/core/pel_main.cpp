/*
 * Builds the application object's core machinery at construction: the main form, the updater, and
 * an asio io_service run on its own thread with a work guard, a signal set and the cemetery. The
 * accessors hand out the owned objects and abort when one is not made yet. pel_main() makes the
 * single instance on first use.
 */
#include "core/pel_main.h"

#include <cstdio>
#include <cstdlib>

#include <boost/asio/io_service.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/bind/bind.hpp>
#include <boost/thread/thread.hpp>

#include "base/kx_cemetery.h"
#include "base/gtk_thread_check.h"
#include "base/pel_su_runner.h"
#include "base/values.h"
#include "conf/pel_conf.h"
#include "conf/scanner_conf.h"
#include "core/control_panel/control_panel.h"
#include "desktop/pel_tray.h"
#include "core/pel_update.h"
#include "monitor/warlin_api.h"
#include "monitor/warlin_conf.h"
#include "scanner/scanner_page.h"
#include "scanner/scan_page.h"
#include "threats/results.h"

namespace pel {

namespace {

// An owned object asked for before start-up made it: a programming error
// that no caller can recover from.
template <class T>
T* required(const boost::shared_ptr<T>& p, const char* what) {
    // An empty pointer means the accessor ran before start-up made the object; printing to stderr
    // and aborting stops there rather than dereferencing null later.
    if (!p) {
        std::fprintf(stderr, "pel_main_t: %s asked for before it was made\n", what);
        std::abort();
    }
    return p.get();
}

std::string main_form_path() { return values::kavex_bin_dir() + "/doc/kavex-pel/pel_window.glade"; }

} // namespace

pel_main_t::pel_main_t()
    : form_(new xml_form_t(main_form_path())),
      updater_(new pel_update_t()),
      io_service_(new boost::asio::io_service()) {
    // The work object keeps io_service::run() from returning while no handler is queued, so the io
    // thread started below stays alive waiting for work.
    work_.reset(new boost::asio::io_service::work(*io_service_));
    signals_.reset(new boost::asio::signal_set(*io_service_));
    // The thread holds its own reference: the service outlives the thread's
    // last handler even while the exit handlers tear this object down.
    const boost::shared_ptr<boost::asio::io_service> service = io_service_;
    io_thread_.reset(new boost::thread([service] { service->run(); }));
    // Made on the service before init_signals and start, and registered through set_current as the
    // current cemetery.
    cemetery_.reset(new kx_cemetery_t(*io_service_));
    kx_cemetery_t::set_current(cemetery_);
    init_signals();
    cemetery_->start();
}

void pel_main_t::wait() const { gtk_main(); }

pel_conf_t* pel_main_t::conf() const { return required(conf_, "conf"); }
warlin_conf_t* pel_main_t::warlin_conf() const { return required(warlin_conf_, "warlin_conf"); }
scanner_conf_t* pel_main_t::sc_conf() const { return required(sc_conf_, "sc_conf"); }
pel_update_t* pel_main_t::updater() const { return required(updater_, "updater"); }
warlin_api_t* pel_main_t::warlin_api() const { return required(warlin_api_, "warlin_api"); }
pel_panel_t* pel_main_t::panel() const { return required(panel_, "panel"); }
results_t* pel_main_t::results() const { return required(results_, "results"); }
sc_panel_t* pel_main_t::sc_panel() const { return required(sc_panel_, "sc_panel"); }
sc_results_t* pel_main_t::sc_results() const { return required(sc_results_, "sc_results"); }
kx_cemetery_t* pel_main_t::cemetery() const { return required(cemetery_, "cemetery"); }
pel_tray_t* pel_main_t::tray() const { return required(tray_, "tray"); }
agent_subscriber_t* pel_main_t::subscriber() const { return required(subscriber_, "agent subscriber"); }
const glade_xml_t& pel_main_t::xml() const { return *form_->xml(); }

namespace {
GtkWidget* main_window() {
    // Looked up once, on the first call, from the form's widgets; later calls reuse the pointer.
    static GtkWidget* const window = pel_main()->xml().get("window1");
    return window;
}
} // namespace

void pel_main_t::show() {
    PEL_ASSERT_GTK_THREAD();
    gtk_widget_show(main_window());
}

void pel_main_t::hide() {
    PEL_ASSERT_GTK_THREAD();
    gtk_widget_hide(main_window());
}

void pel_main_t::run_su_cmd_async(const pel_su_t::command_t& command, const std::string& what,
                                  const boost::function<void(const su_outcome_t&)>& done) {
    required(su_runner_, "su_runner")->run_cmd_async(command, what, done);
}

void pel_main_t::stop_su_cmds() {
    // Unlike run_su_cmd_async, a runner not made yet is no error here: there is nothing to stop.
    if (su_runner_)
        su_runner_->stop();
}

pel_main_t* pel_main() {
    // A function-local static: made once, on the first call, and destroyed at process exit.
    static pel_main_t app;
    return &app;
}

} // namespace pel
