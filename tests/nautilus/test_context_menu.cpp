// The module loaded as the file manager loads it, driven through the
// menu-provider interface with file-info objects of the test's own: which
// selections get the scan entry, and what the entry is.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "menu_fixture.h"

namespace {

using nautilus_test::items_t;
using nautilus_test::selection_t;

const char kLabel[] = "Scan file using Kavex for Linux";

std::string string_property(GObject* object, const char* name) {
    gchar* value = nullptr;
    g_object_get(object, name, &value, nullptr);
    std::string out = value ? value : "<null>";
    g_free(value);
    return out;
}

using ContextMenu = nautilus_test::menu_test_t;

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

// The entry is offered when the selection holds at least one local file:
// the scanner reads paths, and nothing else could be scanned.
TEST_F(ContextMenu, OfferedOnlyForASelectionWithALocalFile) {
    const struct {
        std::vector<std::string> uris;
        bool offered;
    } cases[] = {
        {{}, false},
        {{"x-nautilus-desktop:///network"}, false},
        {{"x-nautilus-desktop:///computer"}, false},
        {{"sftp://host/home/user/a"}, false},
        {{"trash:///a.txt"}, false},
        {{"smb://server/share/", "network:///", "recent:///"}, false},
        // A file URI naming another host is no file of this computer; one
        // with a "#" is no file URI at all.
        {{"file://otherhost/tmp/a"}, false},
        {{"file:///tmp/a#b"}, false},
        {{"file:///"}, true},
        {{"file://localhost/tmp/a"}, true},
        {{"x-nautilus-desktop:///network", "file:///tmp/a"}, true},
        {{"sftp://host/a", "trash:///b", "file:///tmp/c%20d"}, true},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const auto& uri : c.uris)
            what += uri + " ";
        selection_t selection(c.uris);
        items_t items(file_items(selection));
        EXPECT_EQ(c.offered ? 1u : 0u, items.size()) << "[ " << what << "]";
    }
}

TEST_F(ContextMenu, ObjectThatIsNoFileInfoAloneGivesNoEntry) {
    GObject* other = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    GList* files = g_list_append(nullptr, other);
    GList* items = nautilus_menu_provider_get_file_items(NAUTILUS_MENU_PROVIDER(provider_), files);
    EXPECT_EQ(nullptr, items);
    g_list_free_full(files, g_object_unref);
}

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
