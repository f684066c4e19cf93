#pragma once
// The icon view of the machine's disks in the image window: one icon per
// whole disk whose size can be read, listed once when the view is built.
// GTK thread only.
#include <string>

#include <boost/shared_ptr.hpp>
#include <gtk/gtk.h>

#include "base/disk_utils.h"
#include "windows/image_drive.h"

namespace pel {

class image_drives_view_t {
public:
    struct impl;

    // Lists the disks of the partition table `table` into the view. A disk
    // whose size cannot be read (usually: the user may not open it) is left
    // out with a warning in the log; the later ones are still listed.
    explicit image_drives_view_t(GtkIconView* view, const std::string& table = disk_utils::partitions_table);

    // The drive of the first selected icon; empty when none is selected.
    boost::shared_ptr<drive_t> getSelectedDrive() const;

private:
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
