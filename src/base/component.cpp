/*
 * Widgets exist only after init_form loads the form and binds the named window and its single
 * child, and show and hide check the main widget first. Closing the window becomes a hide plus the
 * closed signal.
 */
#include "base/component.h"

#include <boost/make_shared.hpp>

#include "base/check_ptr.h"
#include "base/gtk_thread_check.h"
#include "base/logged_call.h"

namespace pel {

component_t::component_t(const component_resources_t& resources)
    : form_(boost::make_shared<xml_form_t>(resources.form_path)),
      window_name_(resources.window_name),
      window_(nullptr),
      m_main_widget(nullptr),
      embedded_(resources.embedded),
      inited_(false) {}

void component_t::init_form() {
    PEL_ASSERT_GTK_THREAD();
    form_->init_form();
    window_ = GTK_WINDOW(form_->xml()->get_widget(window_name_.c_str()));
    m_main_widget = gtk_bin_get_child(GTK_BIN(window_));
    // Never disconnected: the component outlives its window.
    g_signal_connect(window_, "delete-event", G_CALLBACK(&component_t::on_delete_event), this);
    // This is set last, so a throw from loading or lookup leaves the component not inited.
    inited_ = true;
}

GtkWidget* component_t::get_main_widget() const {
    return pel_utils::check_ptr(m_main_widget, __LINE__, __FILE__, "m_main_widget");
}

GtkWidget* component_t::get_widget(const std::string& name) const { return form_->xml()->get(name.c_str()); }

void component_t::show() {
    PEL_ASSERT_GTK_THREAD();
    // Checked first, so that a component that is not built throws before
    // GTK is handed a null window.
    GtkWidget* main_widget = get_main_widget();
    // An embedded component's content lives in the main window, so its own window is not
    // presented.
    if (!embedded_)
        gtk_window_present(window_);
    gtk_widget_show(main_widget);
}

void component_t::hide() {
    PEL_ASSERT_GTK_THREAD();
    GtkWidget* main_widget = get_main_widget();
    if (window_)
        gtk_widget_hide(GTK_WIDGET(window_));
    gtk_widget_hide(main_widget);
}

gboolean component_t::on_delete_event(GtkWidget* window, GdkEvent*, component_t* self) {
    gtk_widget_hide(window);
    logged_call([&] { self->closed(); });
    // TRUE stops GTK's default handling, so the window is hidden rather than destroyed and its
    // widgets stay valid.
    return TRUE;
}

} // namespace pel
