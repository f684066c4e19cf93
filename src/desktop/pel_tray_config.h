#pragma once
// Where a Unity desktop keeps the list of programs its panel lets into the
// notification area.
namespace pel {
namespace pel_tray_config {

const char* const unity_panel_schema = "com.canonical.Unity.Panel";
const char* const unity_whitelist_key = "systray-whitelist";
const char* const unity_whitelist_all = "'all'";
const char* const unity_whitelist_project_name = "'kavex-pel'";

} // namespace pel_tray_config
} // namespace pel
