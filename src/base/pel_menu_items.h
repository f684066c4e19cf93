#pragma once
// Plain callables attached to menu items. A callable that throws is logged
// and dropped, so a failing menu action never reaches GTK and the menu stays
// usable.
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <gtk/gtk.h>

namespace pel {

class pel_menu_items_t {
public:
    pel_menu_items_t();

    // Runs the callable each time the item is activated, after the handlers
    // added to the same item before it.
    void add_handler(GtkMenuItem* item, const boost::function<void()>& handler);

    class impl;

private:
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
