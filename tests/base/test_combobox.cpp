/*
 * Checks that a combo box wrapper shows each term's translation while it reads and sets rows by
 * the untranslated term, and that it leaves alone both rows it did not add and terms it does not
 * know. Each test builds a text combo box in SetUp, wraps it with pel::combobox_t::create, and
 * then drives it both through the wrapper and straight through GTK.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "base/gtk_test_support.h"
#include "base/pel_translator.h"
#include "base/combobox.h"

namespace {

class ComboBox : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GTK();
        widget_ = gtk_combo_box_new_text();
        // The new widget's floating reference is sunk here so that the fixture owns it; TearDown
        // destroys the widget and then drops that reference.
        g_object_ref_sink(widget_);
    }
    void TearDown() override {
        // widget_ stays null if SetUp ended before creating the widget.
        if (widget_) {
            gtk_widget_destroy(widget_);
            g_object_unref(widget_);
        }
    }

    std::string shown_text() const {
        // GTK returns a fresh copy, or null when no row is active, so the copy is freed here and
        // null reads as an empty string.
        gchar* t = gtk_combo_box_get_active_text(GTK_COMBO_BOX(widget_));
        std::string s = t ? t : "";
        g_free(t);
        return s;
    }

    GtkWidget* widget_ = nullptr;
};

TEST_F(ComboBox, ShowsTranslationsSpeaksTerms) {
    const std::vector<std::string> shown = {pel::tr()->tr("Cure"), pel::tr()->tr("Delete"), pel::tr()->tr("remove")};
    pel::combobox_t::ptr_t box = pel::combobox_t::create(widget_, shown.begin(), shown.end());
    EXPECT_EQ("", box->get_active()) << "no row active yet";

    box->set_active("Delete");
    EXPECT_EQ(1, gtk_combo_box_get_active(GTK_COMBO_BOX(widget_)));
    EXPECT_EQ(pel::tr()->tr("Delete"), shown_text());
    EXPECT_EQ("Delete", box->get_active());

    // The lower-case spelling shares the row of the capitalised one; the
    // term read back is the one the settings store.
    box->set_active("cure");
    EXPECT_EQ(0, gtk_combo_box_get_active(GTK_COMBO_BOX(widget_)));
    EXPECT_EQ("Cure", box->get_active());

    // "removed" is expected to land on the "remove" row, and get_active gives back the stored term
    // rather than the spelling passed in.
    box->set_active("removed");
    EXPECT_EQ(2, gtk_combo_box_get_active(GTK_COMBO_BOX(widget_)));
    EXPECT_EQ("remove", box->get_active());
}

TEST_F(ComboBox, UnknownTermChangesNothing) {
    pel::combobox_t::ptr_t box = pel::combobox_t::create(widget_);
    box->append("Kavex for Linux");
    box->append("Scanner");
    box->set_active("Scanner");
    // Neither an unknown term nor an empty one moves the selection off row 1.
    box->set_active("Move");
    box->set_active("");
    EXPECT_EQ(1, gtk_combo_box_get_active(GTK_COMBO_BOX(widget_)));
    box->set_active("Pelmora");
    EXPECT_EQ(0, gtk_combo_box_get_active(GTK_COMBO_BOX(widget_)));
    EXPECT_EQ("Pelmora", box->get_active());
}

TEST_F(ComboBox, RowsAddedBehindItsBackAreNotTerms) {
    pel::combobox_t::ptr_t box = pel::combobox_t::create(widget_);
    box->append("Scanner");
    // A row added through GTK directly reads back as no term, the same as having no active row at
    // all.
    gtk_combo_box_append_text(GTK_COMBO_BOX(widget_), "added elsewhere");
    gtk_combo_box_set_active(GTK_COMBO_BOX(widget_), 1);
    EXPECT_EQ("", box->get_active());
    gtk_combo_box_set_active(GTK_COMBO_BOX(widget_), -1);
    EXPECT_EQ("", box->get_active());
}

} // namespace
