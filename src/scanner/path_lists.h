#pragma once
// The predefined path lists. Each is made on its first call, named in the
// language active then, and shared by every user until the program ends, so
// a refresh through one user is seen by all.
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "scanner/path_list.h"

namespace pel {
namespace path_lists {

typedef boost::shared_ptr<path_list_t> list_ptr_t;

list_ptr_t get_disks();
list_ptr_t get_removable();
list_ptr_t get_remote();
list_ptr_t get_local();
list_ptr_t get_full();
list_ptr_t get_full_for_livecd();
list_ptr_t get_programfiles();
list_ptr_t get_temporary();
list_ptr_t get_mails();
list_ptr_t get_binaries();

// The standard directories of executables followed by those of PATH, as a
// normalised list: nothing below a directory already listed.
std::vector<std::string> system_binary_dirs();
// The entries of PATH without the empty ones; nothing when it is unset.
std::vector<std::string> path_env_dirs();

} // namespace path_lists
} // namespace pel
