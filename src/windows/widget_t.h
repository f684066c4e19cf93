#pragma once
// A binding of one settings control of type W to a value of type V. What a
// control reads, writes and listens to is given by the specialisations of
// get_value, set_value and connect_signals in widget_t.cpp; only the
// specialised pairs exist.
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/signals2/connection.hpp>
#include <gtk/gtk.h>

#include "base/gsignals_holder.h"
#include "windows/widget_if.h"

namespace pel {

class combobox_t;
class list_editor_t;
class multi_dir_tree_t;
class pathes_view_t;
class sounds_view_t;
class update_every_t;

template <typename W, typename V>
class widget_t : public widget_if {
public:
    typedef V value_type;

    // For the GTK controls: the widget is cast to W (checked by GLib).
    explicit widget_t(GtkWidget* w) : widget(cast(w)) { init(); }
    // For the program's own controls, which the binding does not own.
    explicit widget_t(W* w) : widget(w) { init(); }
    // Shares the ownership of the control (the combo box wrapper).
    explicit widget_t(const boost::shared_ptr<W>& w) : widget(nullptr), owned_widget(w) { init(); }

    W* get() const { return owned_widget ? owned_widget.get() : widget; }
    V get_value() const;
    void set_value(const V& value);
    void restore() { set_value(remembered); }

    bool changed() const override { return !(get_value() == remembered); }
    void remember() override { remembered = get_value(); }
    void connect_signals() override;

private:
    static W* cast(GtkWidget* w);
    void init() {
        remember();
        connect_signals();
    }

    W* widget;
    boost::shared_ptr<W> owned_widget;
    V remembered;
    // The control's handlers end with the binding, never after it.
    gsignals_holder_t signals;
    boost::signals2::scoped_connection control_connection;
};

typedef std::vector<std::string> string_list_t;

#define PEL_DECLARE_BINDING(W, V)                   \
    template <>                                     \
    W* widget_t<W, V>::cast(GtkWidget* w);          \
    template <>                                     \
    V widget_t<W, V>::get_value() const;            \
    template <>                                     \
    void widget_t<W, V>::set_value(const V& value); \
    template <>                                     \
    void widget_t<W, V>::connect_signals();

PEL_DECLARE_BINDING(GtkToggleButton, bool)
PEL_DECLARE_BINDING(GtkSpinButton, double)
PEL_DECLARE_BINDING(GtkRange, double)
PEL_DECLARE_BINDING(GtkEntry, std::string)
PEL_DECLARE_BINDING(combobox_t, std::string)
PEL_DECLARE_BINDING(list_editor_t, string_list_t)
PEL_DECLARE_BINDING(multi_dir_tree_t, string_list_t)
PEL_DECLARE_BINDING(pathes_view_t, string_list_t)
PEL_DECLARE_BINDING(sounds_view_t, string_list_t)
typedef std::pair<int, int> update_every_value_t;
PEL_DECLARE_BINDING(update_every_t, update_every_value_t)

#undef PEL_DECLARE_BINDING

} // namespace pel
