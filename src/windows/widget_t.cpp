/*
 * Specialises reading, writing and change wiring of widget_t for each supported control. GTK
 * controls are hooked through the signals holder to bind_2, bind_3, bind_4 or bind_bool_3, which
 * all forward to the binding's sig_value_changed. The program's own controls are hooked through
 * their boost signals into control_connection instead. Either way, the group that holds the
 * binding re-reads the whole value through get_value after any notification, so the arguments a
 * signal carries are ignored.
 */
#include "windows/widget_t.h"

#include "base/gtk_thread_check.h"
#include "base/combobox.h"
#include "scanner/multi_dir_tree.h"
#include "scanner/path_selecting_rules.h"
#include "windows/list_editor.h"
#include "windows/pathes_view.h"
#include "windows/sounds_view.h"
#include "windows/update_every.h"

namespace pel {

// For signals whose handler gets only the emitting object and the user data, as toggled,
// value-changed and changed.
void bind_2(gpointer, widget_if* w) { w->sig_value_changed(); }

// For row-deleted, whose handler also receives the deleted row's tree path.
void bind_3(gpointer, gpointer, widget_if* w) { w->sig_value_changed(); }

// For row-changed, whose handler also receives the row's path and iterator.
void bind_4(gpointer, gpointer, gpointer, widget_if* w) { w->sig_value_changed(); }

gboolean bind_bool_3(gpointer, gpointer, widget_if* w) {
    w->sig_value_changed();
    return FALSE;
}

// Check buttons.
template <>
GtkToggleButton* widget_t<GtkToggleButton, bool>::cast(GtkWidget* w) {
    return GTK_TOGGLE_BUTTON(w);
}
template <>
bool widget_t<GtkToggleButton, bool>::get_value() const {
    // The gboolean is an int, so comparing with FALSE turns any non-zero value into true.
    return gtk_toggle_button_get_active(get()) != FALSE;
}
template <>
void widget_t<GtkToggleButton, bool>::set_value(const bool& value) {
    PEL_ASSERT_GTK_THREAD();
    // Emitted even when the state stays, so that everything following the
    // button (the group, sensitivities of the form) is brought up to date.
    gtk_toggle_button_toggled(get());
    gtk_toggle_button_set_active(get(), value);
}
template <>
void widget_t<GtkToggleButton, bool>::connect_signals() {
    // The user data is converted to widget_if* here because the handlers read it back as that type
    // from a plain pointer.
    signals.connect(get(), "toggled", bind_2, static_cast<widget_if*>(this));
}

// Spin buttons.
template <>
GtkSpinButton* widget_t<GtkSpinButton, double>::cast(GtkWidget* w) {
    return GTK_SPIN_BUTTON(w);
}
template <>
double widget_t<GtkSpinButton, double>::get_value() const {
    return gtk_spin_button_get_value(get());
}
template <>
void widget_t<GtkSpinButton, double>::set_value(const double& value) {
    PEL_ASSERT_GTK_THREAD();
    gtk_spin_button_set_value(get(), value);
}
template <>
void widget_t<GtkSpinButton, double>::connect_signals() {
    signals.connect(get(), "value-changed", bind_2, static_cast<widget_if*>(this));
}

// Scales.
template <>
GtkRange* widget_t<GtkRange, double>::cast(GtkWidget* w) {
    return GTK_RANGE(w);
}
template <>
double widget_t<GtkRange, double>::get_value() const {
    return gtk_range_get_value(get());
}
template <>
void widget_t<GtkRange, double>::set_value(const double& value) {
    PEL_ASSERT_GTK_THREAD();
    gtk_range_set_value(get(), value);
}
template <>
void widget_t<GtkRange, double>::connect_signals() {
    signals.connect(get(), "value-changed", bind_2, static_cast<widget_if*>(this));
}

// Text entries.
template <>
GtkEntry* widget_t<GtkEntry, std::string>::cast(GtkWidget* w) {
    return GTK_ENTRY(w);
}
template <>
std::string widget_t<GtkEntry, std::string>::get_value() const {
    const gchar* text = gtk_entry_get_text(get());
    // A null text reads as an empty string instead of building a std::string from a null pointer.
    return text ? text : "";
}
template <>
void widget_t<GtkEntry, std::string>::set_value(const std::string& value) {
    PEL_ASSERT_GTK_THREAD();
    gtk_entry_set_text(get(), value.c_str());
}
template <>
void widget_t<GtkEntry, std::string>::connect_signals() {
    signals.connect(get(), "changed", bind_2, static_cast<widget_if*>(this));
    // Leaving the entry also re-evaluates the group, in addition to every edit.
    signals.connect(get(), "focus-out-event", bind_bool_3, static_cast<widget_if*>(this));
}

// Combo boxes that show translated terms.
template <>
std::string widget_t<combobox_t, std::string>::get_value() const {
    return get()->get_active();
}
template <>
void widget_t<combobox_t, std::string>::set_value(const std::string& value) {
    PEL_ASSERT_GTK_THREAD();
    get()->set_active(value);
}
template <>
void widget_t<combobox_t, std::string>::connect_signals() {
    // The GTK changed signal comes from the wrapper's underlying combo box, reached through
    // get_cb.
    signals.connect(get()->get_cb(), "changed", bind_2, static_cast<widget_if*>(this));
}

// List editors.
template <>
string_list_t widget_t<list_editor_t, string_list_t>::get_value() const {
    return get()->get_list();
}
template <>
void widget_t<list_editor_t, string_list_t>::set_value(const string_list_t& value) {
    get()->set_list(value);
}
template <>
void widget_t<list_editor_t, string_list_t>::connect_signals() {
    widget_if* self = this;
    // Captured as widget_if* so the lambda raises the base signal; control_connection is scoped,
    // so it is cut when the binding is destroyed and the control cannot call into it afterwards.
    control_connection = get()->on_changed.connect([self]() { self->sig_value_changed(); });
}

// Scan-target trees: the value is the ticked paths.
template <>
string_list_t widget_t<multi_dir_tree_t, string_list_t>::get_value() const {
    return get()->get_pathes();
}
template <>
void widget_t<multi_dir_tree_t, string_list_t>::set_value(const string_list_t& value) {
    PEL_ASSERT_GTK_THREAD();
    // The ticked paths are turned into selection rules, which the tree then applies.
    path_selecting_rules_t rules;
    rules.add_paths(value);
    get()->select(rules, true);
    // Nothing ticked: no row should look chosen either.
    if (rules.get_store().empty())
        get()->unselect_tree_rows();
}
template <>
void widget_t<multi_dir_tree_t, string_list_t>::connect_signals() {
    widget_if* self = this;
    // The list the tree passes is ignored; the group reads the paths again through get_value.
    control_connection = get()->changed.connect([self](const string_list_t&) { self->sig_value_changed(); });
}

// Path list views.
template <>
string_list_t widget_t<pathes_view_t, string_list_t>::get_value() const {
    return get()->get();
}
template <>
void widget_t<pathes_view_t, string_list_t>::set_value(const string_list_t& value) {
    get()->set(value);
}
template <>
void widget_t<pathes_view_t, string_list_t>::connect_signals() {
    // The view's list is watched through its tree model rather than the view itself.
    GtkTreeModel* model = gtk_tree_view_get_model(get()->get_treeview());
    signals.connect(model, "row-changed", bind_4, static_cast<widget_if*>(this));
    signals.connect(model, "row-deleted", bind_3, static_cast<widget_if*>(this));
}

// The sounds page: every change of a row and of the file entry.
template <>
string_list_t widget_t<sounds_view_t, string_list_t>::get_value() const {
    return get()->get();
}
template <>
void widget_t<sounds_view_t, string_list_t>::set_value(const string_list_t& value) {
    get()->set(value);
}
template <>
void widget_t<sounds_view_t, string_list_t>::connect_signals() {
    GtkTreeModel* model = gtk_tree_view_get_model(get()->get_treeview());
    signals.connect(model, "row-changed", bind_4, static_cast<widget_if*>(this));
    widget_if* self = this;
    // Edits of the file entry arrive through the view's own signal, not through the model.
    control_connection = get()->on_file_changed.connect([self]() { self->sig_value_changed(); });
}

// The updater schedule.
template <>
update_every_value_t widget_t<update_every_t, update_every_value_t>::get_value() const {
    return get()->get();
}
template <>
void widget_t<update_every_t, update_every_value_t>::set_value(const update_every_value_t& value) {
    get()->set(value);
}
template <>
void widget_t<update_every_t, update_every_value_t>::connect_signals() {
    // Each of the five parts that make up the schedule value raises the signal; switching radio
    // buttons toggles two of them, so one click can raise it twice, and each raise only
    // re-evaluates the group.
    widget_if* self = this;
    update_every_t* control = get();
    signals.connect(control->unit_combobox(), "changed", bind_2, self);
    signals.connect(control->auto_radio(), "toggled", bind_2, self);
    signals.connect(control->every_radio(), "toggled", bind_2, self);
    signals.connect(control->disable_radio(), "toggled", bind_2, self);
    signals.connect(control->count_spin(), "value-changed", bind_2, self);
}

} // namespace pel
