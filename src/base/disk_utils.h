#pragma once
// Whole disks among the block devices of the kernel's partition table.
#include <cstdint>
#include <string>
#include <vector>

namespace pel {
namespace disk_utils {

// The default table; the table argument exists so that a crafted table can
// stand in for it.
extern const char* const partitions_table;
// The environment variable that names the table a staged build (tests, demo
// runs) reads in place of the default one: a table of the disks a test makes
// up, which may be files. An installed program ignores it.
extern const char* const staged_table_variable;

// The devices of the table, in table order, that are whole disks or loop
// devices; the list is kept for get_stored_disks. An unreadable table gives
// an empty list and leaves the kept one alone.
std::vector<std::string> get_disks(const std::string& table = partitions_table);

// The kept list when it is not empty, else get_disks().
std::vector<std::string> get_stored_disks(const std::string& table = partitions_table);

// path begins with "/dev", the table names it and it is a whole disk (a
// loop device ending in a digit is not). Safe on any thread.
bool is_disk(const std::string& path, const std::string& table = partitions_table);

// The device's size in bytes; throws pel::pel_error_t when it cannot be
// opened or asked. A file a made-up table names has its length.
uint64_t get_size_of_disk(const std::string& device);

} // namespace disk_utils
} // namespace pel
