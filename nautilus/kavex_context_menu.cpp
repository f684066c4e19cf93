#include "kavex_context_menu.h"

#include <libintl.h>

extern "C" {
#include <nautilus-extension.h>
}

#include "install_paths.h"
#include "local_files.h"
#include "scan_command.h"

namespace kavex_nautilus {

namespace {

const char kTextDomain[] = "kavex-pel";
const char kItemName[] = "Kavex::scan_by_kavex";
const char kItemLabel[] = "Scan file using Kavex for Linux";
const char kFilesKey[] = "files";

GType context_menu_type = 0;
GObjectClass* parent_class = nullptr;

void kavex_context_menu_activate(NautilusMenuItem* item, gpointer) {
    auto* files = static_cast<GList*>(g_object_get_data(G_OBJECT(item), kFilesKey));
    scan_command_t::start(files);
}

// Offered when the selection holds a local file: remote places, the trash
// and the desktop's icons are no files the scanner could read.
GList* kavex_context_menu_get_file_items(NautilusMenuProvider*, GList* files) {
    if (!has_local_file(files))
        return nullptr;

    const char* label = dgettext(kTextDomain, kItemLabel);
    NautilusMenuItem* item = nautilus_menu_item_new(kItemName, label, label, icon_path());
    g_signal_connect(item, "activate", G_CALLBACK(kavex_context_menu_activate), nullptr);
    // The caller's list is gone by the time the user picks the entry.
    g_object_set_data_full(G_OBJECT(item), kFilesKey, nautilus_file_info_list_copy(files),
                           reinterpret_cast<GDestroyNotify>(nautilus_file_info_list_free));
    return g_list_append(nullptr, item);
}

void kavex_context_menu_class_init(gpointer klass, gpointer) {
    parent_class = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
}

void kavex_context_menu_instance_init(GTypeInstance*, gpointer) {}

void kavex_context_menu_iface_init(gpointer iface, gpointer) {
    static_cast<NautilusMenuProviderInterface*>(iface)->get_file_items = kavex_context_menu_get_file_items;
}

} // namespace

GType kavex_context_menu_get_type() { return context_menu_type; }

void kavex_context_menu_register_type(GTypeModule* module) {
    static const GTypeInfo info = {
        sizeof(GObjectClass),
        nullptr,
        nullptr,
        kavex_context_menu_class_init,
        nullptr,
        nullptr,
        sizeof(GObject),
        0,
        kavex_context_menu_instance_init,
        nullptr,
    };
    context_menu_type =
        g_type_module_register_type(module, G_TYPE_OBJECT, "KavexContextMenu", &info, static_cast<GTypeFlags>(0));

    static const GInterfaceInfo provider_info = {kavex_context_menu_iface_init, nullptr, nullptr};
    g_type_module_add_interface(module, context_menu_type, NAUTILUS_TYPE_MENU_PROVIDER, &provider_info);

    // The file manager's own locale decides the language; the catalogue is
    // the main program's. Labels must be UTF-8 whatever the locale's charset.
    bindtextdomain(kTextDomain, locale_dir());
    bind_textdomain_codeset(kTextDomain, "UTF-8");
}

} // namespace kavex_nautilus
