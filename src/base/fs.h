#pragma once
// File and directory checks and operations on string paths. A failure is
// reported as boost::system::system_error carrying the errno (generic
// category) and the path as its text; the access checks, filesize and
// file_or_link_exists never throw, and the two existence checks throw only
// for a failure other than absence.
#include <cstdint>
#include <string>
#include <vector>

namespace fs {

// access(R_OK); a file that does not exist yet counts as readable.
bool access_read_to_file(const std::string& path);
// access(R_OK | W_OK); a file that does not exist yet counts as accessible.
bool access_to_file(const std::string& path);
// The directory part of path is writable and searchable, and, when it is
// sticky, the entry (if there is one) or the folder is the user's: the user
// may rename or remove the entry.
bool access_to_dir(const std::string& path);
// The entry itself (a link is not followed) is the user's, or the user is
// root: the user may give it an owner and mode of theirs.
bool own_entry(const std::string& path);
// Size of a regular file (lstat); 0 for anything else and on error.
uint64_t filesize(const std::string& path);
// lstat succeeds (a dangling symbolic link exists).
bool file_or_link_exists(const std::string& path);

// The path exists (links followed) and is not a directory. Absence is false;
// any other failure (a name too long, a search permission missing) throws.
bool file_exists(const std::string& path);
// The path exists (links followed) and is a directory.
bool directory_exists(const std::string& path);

// What keeps the program from making or opening its own regular file (or,
// with want_directory, its folder) at path: the path itself when something
// of another kind lies there, or else the nearest parent that exists and is
// not a directory. Empty when nothing is in the way. Never throws.
std::string in_the_way(const std::string& path, bool want_directory);

// With recursive false: one directory, an existing one is no error, a
// failure throws. With recursive true: every missing parent too; failures are
// written to standard error and never thrown.
void create_dir(const std::string& path, bool recursive);
void create_dir_recursive(const std::string& path);

// Full paths of the entries of dir: the directories (links followed) sorted,
// then everything else sorted; "." and ".." are left out.
std::vector<std::string> get_file_list(const std::string& dir);

// Removes a file or a whole tree; a missing path is no error.
void remove(const std::string& path);

// dir joined with the last component of file.
std::string get_new_filename(const std::string& file, const std::string& dir);

// Copies one regular file; an existing target is an error (never overwrites).
void copy_file(const std::string& from, const std::string& to);

// Renames from to to; across file systems copies (refusing an existing
// target) and then removes from.
void move_file(const std::string& from, const std::string& to);

} // namespace fs
