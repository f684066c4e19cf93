#pragma once
// Which desktop environment the user runs, told by the environment variables
// its session sets. Reads only the environment: safe on any thread.
namespace pel_env {

enum de_type { de_none = 0, de_kde = 1, de_gnome = 2, de_unity = 3 };

bool gnome_running();
bool kde_running();
bool unity_running();
// GNOME first, then KDE, then Unity.
de_type get_de_type();

} // namespace pel_env
