#pragma once
// The module loaded as the file manager loads it (the test build, whose
// program is a recording stand-in), a menu provider of its type, and the
// selections and menu items the file manager hands it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extension_host.h"
#include "fake_file_info.h"

namespace nautilus_test {

// A selection as the file manager hands it over: a list of file-info objects.
class selection_t {
public:
    explicit selection_t(const std::vector<std::string>& uris) {
        // Prepended and reversed: appending one by one costs a walk each.
        for (const auto& uri : uris)
            files_ = g_list_prepend(files_, kavex_test_file_info_new(uri.c_str()));
        files_ = g_list_reverse(files_);
    }
    ~selection_t() { release(); }
    selection_t(const selection_t&) = delete;
    selection_t& operator=(const selection_t&) = delete;
    GList* list() const { return files_; }
    void release() {
        g_list_free_full(files_, g_object_unref);
        files_ = nullptr;
    }

private:
    GList* files_ = nullptr;
};

// The menu items one request returns, released with the test.
class items_t {
public:
    explicit items_t(GList* items) : items_(items) {}
    ~items_t() { g_list_free_full(items_, g_object_unref); }
    items_t(const items_t&) = delete;
    items_t& operator=(const items_t&) = delete;
    guint size() const { return g_list_length(items_); }
    NautilusMenuItem* front() const { return NAUTILUS_MENU_ITEM(items_->data); }

private:
    GList* items_;
};

class menu_test_t : public ::testing::Test {
protected:
    void SetUp() override {
        extension_host_t& host = extension_host_t::instance(KAVEX_NAUTILUS_TEST_MODULE);
        ASSERT_EQ(1u, host.types().size());
        provider_ = G_OBJECT(g_object_new(host.types()[0], nullptr));
    }
    void TearDown() override { g_clear_object(&provider_); }

    GList* file_items(const selection_t& selection) {
        return nautilus_menu_provider_get_file_items(NAUTILUS_MENU_PROVIDER(provider_), selection.list());
    }

    GObject* provider_ = nullptr;
};

} // namespace nautilus_test
