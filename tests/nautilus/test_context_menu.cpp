// The module loaded as the file manager loads it, driven through the
// menu-provider interface with file-info objects of the test's own.
#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <clocale>
#include <ostream>
#include <string>
#include <vector>

#include "eventually.h"
#include "extension_host.h"
#include "fake_file_info.h"

namespace {

const char kLabel[] = "Scan file using Kavex for Linux";
const std::string kProgram = KAVEX_NAUTILUS_TEST_ROOT "/opt/kavex/kavex-pel";

// A selection as the file manager hands it over: a list of file-info objects.
class selection_t {
public:
    explicit selection_t(const std::vector<std::string>& uris) {
        for (const auto& uri : uris)
            files_ = g_list_append(files_, kavex_test_file_info_new(uri.c_str()));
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

std::string string_property(GObject* object, const char* name) {
    gchar* value = nullptr;
    g_object_get(object, name, &value, nullptr);
    std::string out = value ? value : "<null>";
    g_free(value);
    return out;
}

class ContextMenu : public ::testing::Test {
protected:
    void SetUp() override {
        extension_host_t& host = extension_host_t::instance(KAVEX_NAUTILUS_TEST_MODULE);
        ASSERT_EQ(1u, host.types().size());
        provider_ = G_OBJECT(g_object_new(host.types()[0], nullptr));

        dir_ = g_dir_make_tmp("kavex-nautilus-XXXXXX", nullptr);
        ASSERT_NE(nullptr, dir_);
        record_ = std::string(dir_) + "/argv";
        g_setenv("KAVEX_TEST_ARGV_RECORD", record_.c_str(), TRUE);
    }
    void TearDown() override {
        g_clear_object(&provider_);
        if (dir_) {
            g_remove(record_.c_str());
            g_rmdir(dir_);
            g_free(dir_);
        }
    }

    GList* file_items(const selection_t& selection) {
        return nautilus_menu_provider_get_file_items(NAUTILUS_MENU_PROVIDER(provider_), selection.list());
    }

    // The stand-in program's record: session-leader flag, program path, then
    // its arguments. The generous bound only ends a test that would hang.
    std::vector<std::string> wait_for_record() {
        kavex_test::eventually([&] { return g_file_test(record_.c_str(), G_FILE_TEST_EXISTS); });
        gchar* contents = nullptr;
        gsize length = 0;
        std::vector<std::string> out;
        if (!g_file_get_contents(record_.c_str(), &contents, &length, nullptr)) {
            ADD_FAILURE() << "the program did not start: no " << record_;
            return out;
        }
        for (gsize start = 0; start < length;) {
            const std::string entry(contents + start);
            out.push_back(entry);
            start += entry.size() + 1;
        }
        g_free(contents);
        return out;
    }

    GObject* provider_ = nullptr;
    gchar* dir_ = nullptr;
    std::string record_;
};

TEST(ContextMenuModule, ListsOnlyItsOneMenuProviderType) {
    extension_host_t& host = extension_host_t::instance(KAVEX_NAUTILUS_TEST_MODULE);
    const std::vector<GType> types = host.types();
    ASSERT_EQ(1u, types.size());
    EXPECT_STREQ("KavexContextMenu", g_type_name(types[0]));
    EXPECT_EQ(G_TYPE_OBJECT, g_type_parent(types[0]));
    EXPECT_TRUE(g_type_is_a(types[0], NAUTILUS_TYPE_MENU_PROVIDER));
    // Asked again, it gives the same answer.
    EXPECT_EQ(types, host.types());
}

TEST_F(ContextMenu, OneFileGivesTheScanEntry) {
    selection_t selection({"file:///home/user/report.pdf"});
    items_t items(file_items(selection));
    ASSERT_EQ(1u, items.size());
    GObject* item = G_OBJECT(items.front());
    EXPECT_EQ("Kavex::scan_by_kavex", string_property(item, "name"));
    EXPECT_EQ(kLabel, string_property(item, "label"));
    EXPECT_EQ(kLabel, string_property(item, "tip"));
    EXPECT_EQ(KAVEX_NAUTILUS_TEST_ROOT "/opt/kavex/doc/kavex-pel/32.png", string_property(item, "icon"));
}

// The label follows the file manager's language, from the main program's
// catalogue (this test's root holds the French one).
TEST_F(ContextMenu, LabelIsTranslatedInTheProgramsTextDomain) {
    const std::string saved = setlocale(LC_ALL, nullptr);
    ASSERT_NE(nullptr, setlocale(LC_ALL, "C.UTF-8"));
    g_setenv("LANGUAGE", "fr", TRUE);
    selection_t selection({"file:///tmp/a"});
    items_t items(file_items(selection));
    g_unsetenv("LANGUAGE");
    setlocale(LC_ALL, saved.c_str());
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ("Analyser avec Kavex for Linux", string_property(G_OBJECT(items.front()), "label"));
    EXPECT_EQ("Analyser avec Kavex for Linux", string_property(G_OBJECT(items.front()), "tip"));
}

TEST_F(ContextMenu, NoEntryForNothingOrTheNetworkIconAlone) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"x-nautilus-desktop:///network"},
    };
    for (const auto& uris : cases) {
        selection_t selection(uris);
        items_t items(file_items(selection));
        EXPECT_EQ(0u, items.size()) << uris.size() << " files";
    }
}

TEST_F(ContextMenu, OtherDesktopIconsAndRemotePlacesGetTheEntry) {
    const std::vector<std::string> cases = {
        "x-nautilus-desktop:///computer",
        "x-nautilus-desktop:///network/",
        "sftp://host/home/user/a",
        "file:///",
    };
    for (const auto& uri : cases) {
        selection_t selection({uri});
        items_t items(file_items(selection));
        EXPECT_EQ(1u, items.size()) << uri;
    }
}

TEST_F(ContextMenu, ObjectThatIsNoFileInfoAloneGivesNoEntry) {
    GObject* other = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    GList* files = g_list_append(nullptr, other);
    GList* items = nautilus_menu_provider_get_file_items(NAUTILUS_MENU_PROVIDER(provider_), files);
    EXPECT_EQ(nullptr, items);
    g_list_free_full(files, g_object_unref);
}

// Each selection starts "setsid <program> --scan" with every URI as an
// argument of its own, in selection order, whatever the URI holds.
struct activation_case {
    const char* what;
    std::vector<std::string> uris;
};

void PrintTo(const activation_case& c, std::ostream* os) { *os << c.what; }

class ContextMenuActivation : public ContextMenu, public ::testing::WithParamInterface<activation_case> {};

TEST_P(ContextMenuActivation, StartsTheProgramWithEachUriAsOneArgument) {
    const activation_case& c = GetParam();
    selection_t selection(c.uris);
    items_t items(file_items(selection));
    ASSERT_EQ(1u, items.size());
    // The file manager frees its selection before the user picks the entry.
    selection.release();

    nautilus_menu_item_activate(items.front());

    std::vector<std::string> expected = {"session-leader", kProgram, "--scan"};
    expected.insert(expected.end(), c.uris.begin(), c.uris.end());
    EXPECT_EQ(expected, wait_for_record());
}

INSTANTIATE_TEST_SUITE_P(
    Selections, ContextMenuActivation,
    ::testing::Values(
        activation_case{"one_file", {"file:///home/user/report.pdf"}},
        activation_case{"three_files_in_order", {"file:///tmp/c", "file:///tmp/a", "file:///home/user/b%20c"}},
        activation_case{"quote_and_blanks", {"file:///tmp/it's a file", "file:///tmp/'quoted'  name $HOME `x` \"q\""}},
        activation_case{"network_icon_with_a_file", {"x-nautilus-desktop:///network", "file:///tmp/a"}}),
    [](const ::testing::TestParamInfo<activation_case>& info) { return info.param.what; });

TEST_F(ContextMenu, EntryHoldsItsSelectionUntilItIsDestroyed) {
    NautilusFileInfo* file = kavex_test_file_info_new("file:///tmp/a");
    bool finalized = false;
    g_object_weak_ref(
        G_OBJECT(file), [](gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; }, &finalized);
    GList* files = g_list_append(nullptr, file);
    GList* items = nautilus_menu_provider_get_file_items(NAUTILUS_MENU_PROVIDER(provider_), files);
    ASSERT_EQ(1u, g_list_length(items));
    g_list_free_full(files, g_object_unref);
    EXPECT_FALSE(finalized) << "the entry must keep its own reference";
    g_list_free_full(items, g_object_unref);
    EXPECT_TRUE(finalized) << "the entry must release the selection with itself";
}

} // namespace
