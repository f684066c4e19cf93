/*
 * Checks pel::dl_loader_t, which opens a shared library by name and binds its symbols to typed
 * function pointers through bind. Failing to open a library or to find a symbol throws
 * std::logic_error whose text names what was missing. A null path gives access to the functions of
 * libraries the process has already loaded.
 */
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "base/dl_loader.h"
#include "thrown_text.h"

namespace {

// The pointer starts non-null here, so the null check after a failed bind proves that bind cleared
// it rather than leaving it untouched.
double unchanged(double x) { return x; }

TEST(DlLoader, MissingLibraryThrowsDlerrorNamingIt) {
    const std::string text =
        thrown_text<std::logic_error>([] { pel::dl_loader_t("libkavex-no-such-library.so.7", RTLD_LAZY); });
    EXPECT_NE(std::string::npos, text.find("libkavex-no-such-library.so.7")) << text;
}

TEST(DlLoader, MissingSymbolThrowsAndClearsTarget) {
    pel::dl_loader_t libm("libm.so.6", RTLD_LAZY);
    double (*function)(double) = &unchanged;
    const std::string text = thrown_text<std::logic_error>([&] { libm.bind(&function, "kavex_no_such_symbol"); });
    EXPECT_NE(std::string::npos, text.find("kavex_no_such_symbol")) << text;
    EXPECT_EQ(nullptr, function);
}

TEST(DlLoader, BoundFunctionOfOpenedLibraryIsCallable) {
    pel::dl_loader_t libm("libm.so.6", RTLD_LAZY);
    double (*cosine)(double) = nullptr;
    libm.bind(&cosine, "cos");
    ASSERT_NE(nullptr, cosine);
    EXPECT_DOUBLE_EQ(1.0, cosine(0.0));
}

TEST(DlLoader, NullPathBindsFunctionsOfLoadedLibraries) {
    pel::dl_loader_t self(nullptr, RTLD_LAZY);
    GtkStatusIcon* (*status_icon_new)() = nullptr;
    void (*set_title)(GtkStatusIcon*, const char*) = nullptr;
    char* (*variant_print)(GVariant*, int) = nullptr;
    void (*variant_unref)(GVariant*) = nullptr;
    self.bind(&status_icon_new, "gtk_status_icon_new");
    self.bind(&set_title, "gtk_status_icon_set_title");
    self.bind(&variant_print, "g_variant_print");
    self.bind(&variant_unref, "g_variant_unref");
    // The test is linked against GTK, so looking a symbol up through the null-path handle must
    // give the very same address as the direct reference.
    EXPECT_EQ(&gtk_status_icon_new, status_icon_new);
    EXPECT_EQ(&gtk_status_icon_set_title, set_title);

    // g_variant_ref_sink takes over the floating reference, so the single unref through the bound
    // pointer releases the variant; the printed text is newly allocated and must be freed with
    // g_free.
    GVariant* v = g_variant_ref_sink(g_variant_new_int32(42));
    char* text = variant_print(v, 0);
    EXPECT_STREQ("42", text);
    g_free(text);
    variant_unref(v);
}

} // namespace
