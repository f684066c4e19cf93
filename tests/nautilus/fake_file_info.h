#pragma once
// A NautilusFileInfo of the test's own: the library's constructors need a
// running file manager, so the host hands the module these instead. Only the
// URI is real; it is all the module asks of a file.
#include <gio/gio.h>

extern "C" {
#include <nautilus-extension.h>
}

G_BEGIN_DECLS

#define KAVEX_TEST_TYPE_FILE_INFO (kavex_test_file_info_get_type())
G_DECLARE_FINAL_TYPE(KavexTestFileInfo, kavex_test_file_info, KAVEX_TEST, FILE_INFO, GObject)

// A new file-info object (one reference) whose get_uri answers uri.
NautilusFileInfo* kavex_test_file_info_new(const char* uri);

G_END_DECLS
