#pragma once
// A text combo box that shows translated texts while its callers speak the
// untranslated terms that settings store.
#include <cstddef>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <gtk/gtk.h>

namespace pel {

class combobox_t {
public:
    typedef boost::shared_ptr<combobox_t> ptr_t;

    // The widget must be a combo box made with text rows; it stays owned by
    // its form.
    static ptr_t create(GtkWidget* combo);
    template <typename Iterator>
    static ptr_t create(GtkWidget* combo, Iterator first, Iterator last) {
        ptr_t box = create(combo);
        box->append_list(first, last);
        return box;
    }

    // Appends a row showing text (a text already translated).
    void append(const std::string& text);
    // append() for each text of the range, in order.
    template <typename Iterator>
    void append_list(Iterator first, Iterator last) {
        for (; first != last; ++first)
            append(*first);
    }
    // Activates the first row showing the translation of term; no such row
    // leaves the combo box as it is.
    void set_active(const std::string& term);
    // The untranslated term of the active row; empty when none is active.
    std::string get_active() const;
    // Whether a row shows the translation of term (what set_active looks for).
    bool offers(const std::string& term) const;
    // The number of rows, and the position of the active one (-1: none).
    std::size_t size() const { return items_.size(); }
    int active_position() const { return gtk_combo_box_get_active(combo_); }
    // Removes the row at position; the rows after it move up one.
    void remove(std::size_t position);
    // The wrapped combo box, for connecting to its signals.
    GtkComboBox* get_cb() const { return combo_; }

private:
    explicit combobox_t(GtkComboBox* combo);

    GtkComboBox* combo_;
    std::vector<std::string> items_;
};

} // namespace pel
