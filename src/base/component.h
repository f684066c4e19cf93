#pragma once
// A named component window built from its own form: either a window of its
// own or content that the main window takes in. Closing its window only
// hides it, so it can be shown again with its state intact.
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include <gtk/gtk.h>

#include "base/component_resources.h"
#include "base/xml_form.h"

namespace pel {

class component_t {
public:
    explicit component_t(const component_resources_t& resources);
    component_t(const component_t&) = delete;
    component_t& operator=(const component_t&) = delete;

    // Loads the form and binds the window; on failure the component stays
    // not inited and the call may be repeated.
    void init_form();

    GtkWindow* get_window() const { return window_; }
    // Throws std::logic_error until init_form has succeeded.
    GtkWidget* get_main_widget() const;
    GtkWidget* get_widget(const std::string& name) const;

    void show();
    void hide();

    bool is_built() const { return embedded_; }
    bool inited() const { return inited_; }
    boost::shared_ptr<xml_form_t> xml_form() const { return form_; }

    // Fired after the user closed the component's window.
    boost::signals2::signal<void()> closed;

private:
    static gboolean on_delete_event(GtkWidget* window, GdkEvent* event, component_t* self);

    boost::shared_ptr<xml_form_t> form_;
    std::string window_name_;
    GtkWindow* window_;
    GtkWidget* m_main_widget;
    bool embedded_;
    bool inited_;
};

} // namespace pel
