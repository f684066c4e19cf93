/*
 * Holds the page's view behind a pimpl and keeps it current. The constructor shows the view and
 * refreshes it once, then connects both agent signals and a 15 s GLib time-out, each of which
 * calls impl::update_view. That method logs and swallows exceptions. The scoped connections and
 * the time-out are ended in impl's destructor, so the callbacks stop when impl goes.
 */
#include "windows/es_settings/es_page.h"

#include <boost/make_shared.hpp>
#include <boost/signals2/connection.hpp>

#include <glib.h>

#include "agent/agent.h"
#include "windows/es_settings/es_settings_view.h"
#include "log/pel_log.h"

namespace pel {
namespace es_settings {

namespace {

const guint refresh_interval_ms = 15000;

} // namespace

struct es_page_t::impl {
    explicit impl(const glade_xml_t& form) : view(new es_settings_view_t(form)) {}

    ~impl() {
        // Zero means the time-out was never added.
        if (refresh_source)
            g_source_remove(refresh_source);
    }

    static gboolean refresh(gpointer data) {
        static_cast<impl*>(data)->update_view();
        // TRUE keeps the time-out repeating; it is removed only in the destructor.
        return TRUE;
    }

    // A refresh that fails (an agent whose answer cannot be read) must not
    // end the GTK loop's time-out or the signal's other slots.
    void update_view() {
        try {
            view->update_view();
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "update_view: " << e.what());
        }
    }

    boost::shared_ptr<es_settings_view_if> view;
    boost::signals2::scoped_connection mode_changed;
    boost::signals2::scoped_connection status_changed;
    guint refresh_source = 0;
};

es_page_t::es_page_t(const glade_xml_t& form) : impl_(boost::make_shared<impl>(form)) {
    // The raw pointer stays valid for the slots and the time-out, which all end with impl.
    impl* self = impl_.get();
    self->view->show();
    self->update_view();
    pel_agent_t& client = agent();
    self->mode_changed = client.es_mode_changed.connect([self] { self->update_view(); });
    self->status_changed = client.agent_status_changed.connect([self] { self->update_view(); });
    self->refresh_source = g_timeout_add(refresh_interval_ms, &impl::refresh, self);
}

es_page_t::~es_page_t() = default;

void es_page_t::apply() { impl_->view->apply(); }

void es_page_t::cancel() { impl_->view->cancel(); }

void es_page_t::update_es_settings() { impl_->view->update_es_settings(); }

void es_page_t::update_view() { impl_->update_view(); }

} // namespace es_settings
} // namespace pel
