/*
 * Implements a minimal GObject type that provides the NautilusFileInfo interface with only get_uri
 * filled in. kavex_test_file_info_new stores a copy of the URI, get_uri returns a fresh copy on
 * each call, and finalize frees the stored one before chaining up.
 */
#include "fake_file_info.h"

struct _KavexTestFileInfo {
    GObject parent;
    gchar* uri;
};

static void kavex_test_file_info_iface_init(NautilusFileInfoInterface* iface);

G_DEFINE_TYPE_WITH_CODE(KavexTestFileInfo, kavex_test_file_info, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(NAUTILUS_TYPE_FILE_INFO, kavex_test_file_info_iface_init))

static char* kavex_test_file_info_get_uri(NautilusFileInfo* info) { return g_strdup(KAVEX_TEST_FILE_INFO(info)->uri); }

static void kavex_test_file_info_iface_init(NautilusFileInfoInterface* iface) {
    iface->get_uri = kavex_test_file_info_get_uri;
}

static void kavex_test_file_info_finalize(GObject* object) {
    g_free(KAVEX_TEST_FILE_INFO(object)->uri);
    // Chaining to the parent's finalize is required so GObject releases the instance itself.
    G_OBJECT_CLASS(kavex_test_file_info_parent_class)->finalize(object);
}

static void kavex_test_file_info_class_init(KavexTestFileInfoClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = kavex_test_file_info_finalize;
}

static void kavex_test_file_info_init(KavexTestFileInfo*) {}

NautilusFileInfo* kavex_test_file_info_new(const char* uri) {
    auto* info = static_cast<KavexTestFileInfo*>(g_object_new(KAVEX_TEST_TYPE_FILE_INFO, nullptr));
    info->uri = g_strdup(uri);
    return NAUTILUS_FILE_INFO(info);
}
