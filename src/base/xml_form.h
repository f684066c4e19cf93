#pragma once
// A form: the path of its Glade interface file, loaded on request, with the
// file's signal handlers bound to the program's exported functions by name.
#include <string>

#include "base/glade_xml.h"

namespace pel {

class xml_form_t {
public:
    explicit xml_form_t(const std::string& path);
    xml_form_t(const xml_form_t&) = delete;
    xml_form_t& operator=(const xml_form_t&) = delete;
    virtual ~xml_form_t();

    // Builds the whole file and connects its handlers. A file that is
    // missing, unreadable or not an interface throws "xml_form is NULL".
    // Calling it again builds a new set of widgets and leaves the old ones.
    virtual void init_form();

    // Valid before and after loading; pages keep this pointer, so it lives as
    // long as the program.
    glade_xml_t* xml() const { return xml_; }

private:
    std::string path_;
    glade_xml_t* xml_;
};

} // namespace pel
