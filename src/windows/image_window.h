#pragma once
// The "Image" page: pick a disk and a directory, and write a compressed
// image of the disk there; Create turns into Cancel while the image is
// written, a pulsing bar and the main window's status line show progress,
// and the outcome goes to the journal. GTK thread only.
#include <boost/shared_ptr.hpp>

namespace pel {

class glade_xml_t;

class image_window_t {
public:
    struct impl;

    // The form of the "Image" component; the disks are listed once, here.
    explicit image_window_t(const glade_xml_t* form);

private:
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
