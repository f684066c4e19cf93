#pragma once
// The settings window's holder of the central-protection page: builds the
// page on the window's form, shows it, and keeps it current, refreshed on the
// agent client's two signals and every 15 seconds. GTK thread only.
#include <boost/shared_ptr.hpp>

namespace pel {

class glade_xml_t;

namespace es_settings {

class es_settings_view_if;

class es_page_t {
public:
    // The form holds the page's widgets and must outlive the holder.
    explicit es_page_t(const glade_xml_t& form);
    ~es_page_t();
    es_page_t(const es_page_t&) = delete;
    es_page_t& operator=(const es_page_t&) = delete;

    // The window's Apply (first step) and Cancel.
    void apply();
    void cancel();
    // The agent's rights were updated.
    void update_es_settings();
    // Refreshes the page now.
    void update_view();

private:
    struct impl;
    boost::shared_ptr<impl> impl_;
};

} // namespace es_settings
} // namespace pel
