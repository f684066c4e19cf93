#pragma once
// The "Image" page: pick a disk and a directory, and write a compressed
// image of the disk there; Create turns into Cancel while the image is
// written, a pulsing bar and the main window's status line show progress,
// and the outcome goes to the journal. GTK thread only.
#include <string>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace pel {

class glade_xml_t;

class image_window_t {
public:
    struct impl;

    // Puts a line in the main window's status line.
    typedef boost::function<void(const std::string&)> status_line_t;

    // The form of the "Image" component; the disks are listed once, here.
    image_window_t(const glade_xml_t* form, const status_line_t& status_line);

private:
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
