#pragma once
namespace pel {

// The "handler is running" flag of one guarded GTK handler (see switcher_t).
struct active_t {
    bool value = false;
};

} // namespace pel
