// The file manager looks up three entry points; everything else in the
// module stays private, so it cannot clash with the file manager or with
// another extension.
#include <gtest/gtest.h>

#include <glib.h>

#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> defined_dynamic_symbols(const std::string& path) {
    const gchar* argv[] = {"nm", "-D", "--defined-only", "--format=posix", path.c_str(), nullptr};
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    std::set<std::string> names;
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err,
                      &status, &error)) {
        ADD_FAILURE() << "cannot run nm: " << error->message;
        g_error_free(error);
        return names;
    }
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << err;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        names.insert(line.substr(0, line.find(' ')));
    g_free(out);
    g_free(err);
    return names;
}

TEST(ModuleExports, ExactlyTheThreeEntryPoints) {
    const std::set<std::string> expected = {
        "nautilus_module_initialize",
        "nautilus_module_list_types",
        "nautilus_module_shutdown",
    };
    for (const char* module : {KAVEX_NAUTILUS_MODULE, KAVEX_NAUTILUS_TEST_MODULE})
        EXPECT_EQ(expected, defined_dynamic_symbols(module)) << module;
}

} // namespace
