#include "base/xml_form.h"

#include <glade/glade.h>

#include "base/gtk_thread_check.h"

namespace pel {

// Pages built from a form keep its holder pointer for the rest of the program,
// possibly longer than the form object itself: the holder is never freed.
xml_form_t::xml_form_t(const std::string& path) : path_(path), xml_(new glade_xml_t()) {}

xml_form_t::~xml_form_t() = default;

void xml_form_t::init_form() {
    PEL_ASSERT_GTK_THREAD();
    // No translation domain: translatable strings go through the program's
    // default gettext domain.
    xml_->set_xml_form(glade_xml_new(path_.c_str(), nullptr, nullptr));
    glade_xml_signal_autoconnect(xml_->get_xml_form());
}

} // namespace pel
