#pragma once
// The journal as a table of time, component and message, sortable by each
// column, with a plain-text report of the rows as shown. GTK thread only.
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <gtk/gtk.h>

#include "journal/journal_message.h"

namespace pel {

class journal_view_t {
public:
    struct impl;

    explicit journal_view_t(GtkTreeView* view);

    // A row of the record's local time (empty for a record without one),
    // component and text.
    void add(const message_t& m);
    // The rows of add() for each message in turn, made at once: appending
    // row by row to a long table costs a walk over every row before.
    void add_all(const std::vector<message_t>& messages);
    void clear();
    // One line per row in the order shown: "%-20s %-20s: %s\n" of the time,
    // the component and the message, none of them cut; a backslash, line
    // feed or carriage return in the component or the message is written
    // as "\\", "\n" or "\r".
    std::string get_report() const;

private:
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
