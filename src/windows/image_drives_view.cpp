/*
 * Shows the disks of a partition table as icons and maps a selected icon back to its drive. The
 * constructor lists the disks into a list store and then hands the store to the icon view. Each
 * row keeps its drive's position in the drives vector, and the selection is read back through that
 * index.
 */
#include "windows/image_drives_view.h"

#include <libintl.h>

#include <stdexcept>
#include <vector>

#include <boost/make_shared.hpp>

#include "base/text_utils.h"
#include "desktop/pel_pictures.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// Order must match the column types given to gtk_list_store_new: text, pixbuf, int; column_count
// is their number.
enum column_t { label_column, icon_column, index_column, column_count };

} // namespace

struct image_drives_view_t::impl {
    // The store is created with a reference that the destructor releases. Every row shows the same
    // icon.
    impl(GtkIconView* v, const std::string& table)
        : view(v),
          store(gtk_list_store_new(column_count, G_TYPE_STRING, GDK_TYPE_PIXBUF, G_TYPE_INT)),
          icon(pel_pictures::hdd_icon()) {
        // Filled before it is given to the view, which then shows every row at once.
        list(table);
        gtk_icon_view_set_model(view, GTK_TREE_MODEL(store));
        gtk_icon_view_set_text_column(view, label_column);
        gtk_icon_view_set_pixbuf_column(view, icon_column);
    }
    ~impl() { g_object_unref(store); }
    impl(const impl&) = delete;
    impl& operator=(const impl&) = delete;

    void list(const std::string& table) {
        drives.clear();
        for (const std::string& name : disk_utils::get_disks(table)) {
            uint64_t size = 0;
            try {
                size = disk_utils::get_size_of_disk(name);
            } catch (const std::logic_error& e) {
                // An ordinary user may not open most disks: the others are
                // still worth offering.
                PEL_LOG(LOG_WARNING, e.what());
                continue;
            }
            append(boost::make_shared<drive_t>(name, size));
        }
    }

    // The index column gets the vector's size before the push_back, so the third drive appended
    // gets 2. The size is shown truncated to a whole number: 465.8 shows as 465.
    void append(const boost::shared_ptr<drive_t>& drive) {
        const std::pair<double, std::string> human = pel_utils::file_size_str(static_cast<int64_t>(drive->getSize()));
        const std::string label = pel_utils::format(gettext("Disk %d %s \n %s"), static_cast<int>(human.first),
                                                    human.second.c_str(), drive->getName().c_str());
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        gtk_list_store_set(store, &it, label_column, label.c_str(), icon_column, icon, index_column,
                           static_cast<gint>(drives.size()), -1);
        drives.push_back(drive);
    }

    // Only the first selected path is used. The list is freed whether or not a drive was found.
    boost::shared_ptr<drive_t> selected() const {
        GList* paths = gtk_icon_view_get_selected_items(view);
        boost::shared_ptr<drive_t> drive;
        GtkTreeIter it;
        if (paths && gtk_tree_model_get_iter(GTK_TREE_MODEL(store), &it, static_cast<GtkTreePath*>(paths->data))) {
            gint index = -1;
            gtk_tree_model_get(GTK_TREE_MODEL(store), &it, index_column, &index, -1);
            // Guards against a row whose index lies outside the vector; the result is then empty.
            if (index >= 0 && static_cast<std::size_t>(index) < drives.size())
                drive = drives[static_cast<std::size_t>(index)];
            else
                PEL_LOG(LOG_DEBUG, "Couldn't find disk_id in disks vector");
        }
        g_list_free_full(paths, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
        return drive;
    }

    GtkIconView* view;
    GtkListStore* store;
    GdkPixbuf* icon;
    std::vector<boost::shared_ptr<drive_t>> drives;
};

image_drives_view_t::image_drives_view_t(GtkIconView* view, const std::string& table)
    : impl_(boost::make_shared<impl>(view, table)) {}

boost::shared_ptr<drive_t> image_drives_view_t::getSelectedDrive() const { return impl_->selected(); }

} // namespace pel
