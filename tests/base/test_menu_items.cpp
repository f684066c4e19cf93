/*
 * Checks that pel_menu_items_t connects handlers to GTK menu items. Activating an item runs just
 * its own handlers, in the order they were added. An exception from a handler is logged and the
 * item keeps working. The handlers are disconnected once the last copy sharing them is destroyed.
 * The fixture makes two items, Open and Close, and sinks their floating references so they live
 * without a parent menu until TearDown drops them.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/pel_menu_items.h"
#include "gtk_test_support.h"
#include "log_capture.h"

namespace {

class MenuItems : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GTK();
        open_ = gtk_menu_item_new_with_label("Open");
        close_ = gtk_menu_item_new_with_label("Close");
        g_object_ref_sink(open_);
        g_object_ref_sink(close_);
    }
    void TearDown() override {
        if (open_)
            g_object_unref(open_);
        if (close_)
            g_object_unref(close_);
    }
    void activate(GtkWidget* item) { gtk_menu_item_activate(GTK_MENU_ITEM(item)); }

    GtkWidget* open_ = nullptr;
    GtkWidget* close_ = nullptr;
    std::vector<std::string> ran_;
};

TEST_F(MenuItems, ActivatingOneItemRunsOnlyItsHandlers) {
    pel::pel_menu_items_t items;
    items.add_handler(GTK_MENU_ITEM(open_), [this] { ran_.push_back("open"); });
    items.add_handler(GTK_MENU_ITEM(close_), [this] { ran_.push_back("close"); });
    activate(open_);
    EXPECT_EQ(std::vector<std::string>({"open"}), ran_);
    activate(close_);
    EXPECT_EQ(std::vector<std::string>({"open", "close"}), ran_);
}

TEST_F(MenuItems, HandlersOfOneItemRunOnceEachInOrder) {
    pel::pel_menu_items_t items;
    items.add_handler(GTK_MENU_ITEM(open_), [this] { ran_.push_back("first"); });
    items.add_handler(GTK_MENU_ITEM(open_), [this] { ran_.push_back("second"); });
    activate(open_);
    EXPECT_EQ(std::vector<std::string>({"first", "second"}), ran_);
}

TEST_F(MenuItems, ThrowingHandlerIsLoggedAndMenuStaysUsable) {
    kavex_test::log_capture log(4);
    pel::pel_menu_items_t items;
    int calls = 0;
    items.add_handler(GTK_MENU_ITEM(open_), [&] {
        ++calls;
        throw std::runtime_error("cannot open the quarantine");
    });
    activate(open_);
    activate(open_);

    EXPECT_EQ(2, calls);
    const auto lines = log.lines();
    // One line per activation: the second activation still reached the handler, so the exception
    // did not break the item.
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(4ul, lines[0].first);
    EXPECT_EQ("cannot open the quarantine", lines[0].second);
}

TEST_F(MenuItems, CopiesShareHandlersAndLastCopyDisconnects) {
    {
        pel::pel_menu_items_t copy;
        {
            pel::pel_menu_items_t items;
            items.add_handler(GTK_MENU_ITEM(open_), [this] { ran_.push_back("open"); });
            // After the assignment both objects share the handler, and destroying items at the
            // closing brace must not disconnect it.
            copy = items;
        }
        activate(open_);
        EXPECT_EQ(1u, ran_.size());
    }
    // copy is gone now, so activating must run nothing.
    activate(open_);
    EXPECT_EQ(1u, ran_.size()) << "a handler ran after its menu-item object was gone";
}

} // namespace
