/*
 * Forwards each settings_t call to its impl, declared in settings_impl.h, which holds the window's
 * state and does the work.
 */
#include "windows/settings.h"

#include "windows/settings_impl.h"

namespace pel {

// The impl is built here, so when its construction throws, as the header says it may, no
// settings_t is made.
settings_t::settings_t(const glade_xml_t* xml, warlin_conf_t& warlin_conf, pel_conf_t& pel_conf,
                       schedule_keeper_t& schedules)
    : impl_(new impl(xml, warlin_conf, pel_conf, schedules)) {}

void settings_t::set_scanner_page_sensitive(bool sensitive) { impl_->set_scanner_page_sensitive(sensitive); }

void settings_t::set_warlin_page_sensitive(bool sensitive) { impl_->set_warlin_page_sensitive(sensitive); }

void settings_t::set_updater_page_sensitive(bool sensitive) { impl_->set_updater_page_sensitive(sensitive); }

void settings_t::update_es_settings() { impl_->update_es_settings(); }

void settings_t::reset() { impl_->reset(); }

void settings_t::show_stored() { impl_->show_stored(); }

void settings_t::update_quarantine_size_label() { impl_->update_quarantine_size_label(); }

} // namespace pel
