// Whether a Unity desktop keeps the program out of its panel's notification
// area, in which case only an application indicator would be seen.
#include "desktop/pel_tray_impl.h"

#include <syslog.h>

#include <exception>
#include <string>

#include <gio/gio.h>

#include "base/dl_loader.h"
#include "base/pel_env.h"
#include "desktop/pel_tray_config.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// GIO is reached through the running program, as GTK brings it along.
struct gsettings_api_t {
    explicit gsettings_api_t(dl_loader_t& loader) {
        loader.bind(&settings_new, "g_settings_new");
        loader.bind(&get_value, "g_settings_get_value");
        loader.bind(&variant_print, "g_variant_print");
        loader.bind(&variant_unref, "g_variant_unref");
        loader.bind(&list_schemas, "g_settings_list_schemas");
        loader.bind(&default_source, "g_settings_schema_source_get_default");
        loader.bind(&source_lookup, "g_settings_schema_source_lookup");
        loader.bind(&has_key, "g_settings_schema_has_key");
        loader.bind(&schema_unref, "g_settings_schema_unref");
    }

    GSettings* (*settings_new)(const gchar*) = nullptr;
    GVariant* (*get_value)(GSettings*, const gchar*) = nullptr;
    gchar* (*variant_print)(GVariant*, gboolean) = nullptr;
    void (*variant_unref)(GVariant*) = nullptr;
    const gchar* const* (*list_schemas)() = nullptr;
    GSettingsSchemaSource* (*default_source)() = nullptr;
    GSettingsSchema* (*source_lookup)(GSettingsSchemaSource*, const gchar*, gboolean) = nullptr;
    gboolean (*has_key)(GSettingsSchema*, const gchar*) = nullptr;
    void (*schema_unref)(GSettingsSchema*) = nullptr;
};

bool panel_schema_listed(const gsettings_api_t& api) {
    const gchar* const* schemas = api.list_schemas();
    for (; schemas && *schemas; ++schemas)
        if (std::string(*schemas).find(pel_tray_config::unity_panel_schema) != std::string::npos)
            return true;
    return false;
}

// The whitelist as printed text; false (with its line logged) when the
// schema or its key cannot be read. GLib aborts the process on a schema that
// is not installed under exactly this name, or on a key it lacks, so both are
// looked up before the settings are opened.
bool read_whitelist(const gsettings_api_t& api, std::string& text) {
    GSettingsSchemaSource* source = api.default_source();
    GSettingsSchema* schema = source ? api.source_lookup(source, pel_tray_config::unity_panel_schema, TRUE) : nullptr;
    if (!schema) {
        PEL_LOG(LOG_DEBUG, "gsettings schema is NULL, use GtkStatusIcon");
        return false;
    }
    const bool has_key = api.has_key(schema, pel_tray_config::unity_whitelist_key);
    api.schema_unref(schema);
    if (!has_key) {
        PEL_LOG(LOG_DEBUG, "need_use_app_indicator: schema was not found, use GtkStatusIcon");
        return false;
    }
    GSettings* settings = api.settings_new(pel_tray_config::unity_panel_schema);
    GVariant* value = api.get_value(settings, pel_tray_config::unity_whitelist_key);
    g_object_unref(settings);
    if (!value) {
        PEL_LOG(LOG_DEBUG, "need_use_app_indicator: schema was not found, use GtkStatusIcon");
        return false;
    }
    gchar* printed = api.variant_print(value, TRUE);
    text = printed ? printed : "";
    g_free(printed);
    api.variant_unref(value);
    return true;
}

} // namespace

bool pel_tray_t::impl::need_use_app_indicator() {
    if (gtk_check_version(2, 24, 0)) {
        PEL_LOG(LOG_DEBUG, "need_use_app_indicator: version of libgtk2.0-0 is older than 2.24, use GtkStatusIcon");
        return false;
    }
    if (!pel_env::unity_running()) {
        PEL_LOG(LOG_DEBUG, "need_use_app_indicator: unity is not running, use GtkStatusIcon");
        return false;
    }
    try {
        dl_loader_t loader(nullptr, RTLD_LAZY);
        const gsettings_api_t api(loader);
        if (panel_schema_listed(api)) {
            std::string whitelist;
            if (!read_whitelist(api, whitelist))
                return false;
            if (whitelist.find(pel_tray_config::unity_whitelist_all) != std::string::npos) {
                PEL_LOG(LOG_INFO, "is_unity_tray: 'all' found, use GtkStatusIcon");
                return false;
            }
            if (whitelist.find(pel_tray_config::unity_whitelist_project_name) != std::string::npos) {
                PEL_LOG(LOG_INFO, "is_unity_tray: 'kavex-pel' found");
                return false;
            }
        }
    } catch (const std::exception& e) {
        PEL_LOG(LOG_DEBUG, "is_unity_tray: dl error: " << e.what() << ", use GtkStatusIcon");
        return false;
    }
    PEL_LOG(LOG_INFO,
            "is_unity_tray: neither 'kavex-pel' nor 'all' was found in 'systray-whitelist', using appindicator");
    return true;
}

} // namespace pel
