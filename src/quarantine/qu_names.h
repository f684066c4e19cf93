#pragma once
// What a name in the store's folder is taken for by the listing and by the
// start's sweep. A stored file may have any name, one that ends like an
// information file's included (the monitor stores the person's file
// `notes__file_info` as it is, its information beside it as
// `notes__file_info__file_info`): a name that an information file names
// as its stored file is a stored file, whatever it reads like.
#include <string>

namespace pel {

enum class qu_name_kind_t {
    // A stored file.
    entry,
    // An information file, or one being written (nothing names it).
    info,
    // A copy this program was writing into the store, not named yet.
    part,
};

// The kind of the name `path` of the store's folder; looks whether an
// information file lies beside it.
qu_name_kind_t qu_name_kind(const std::string& path);

// The end of an information file's name: the stored file's name followed by
// it.
extern const char* const qu_info_suffix;
bool ends_as_info_name(const std::string& name);
// An information file being written, left behind if its writer died.
bool is_info_temp_name(const std::string& name);

} // namespace pel
