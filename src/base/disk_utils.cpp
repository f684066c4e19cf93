#include "base/disk_utils.h"

#include <fcntl.h>
#include <libintl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/pel_error.h"

// The build may stage the installation under a directory of its own.
#ifndef KAVEX_STAGING_ROOT
#define KAVEX_STAGING_ROOT ""
#endif

namespace pel {
namespace disk_utils {

const char* const partitions_table = "/proc/partitions";
const char* const staged_table_variable = "KAVEX_TEST_PARTITIONS";

namespace {

std::vector<std::string> stored_disks;

typedef std::unique_ptr<FILE, int (*)(FILE*)> file_ptr_t;

// The table a staged build (tests, demo runs) is given in place of the
// kernel's, in staged_table_variable; none for an installed program.
const char* made_up_table() {
    if (sizeof(KAVEX_STAGING_ROOT) <= 1)
        return nullptr;
    const char* own = std::getenv(staged_table_variable);
    return own && *own ? own : nullptr;
}

// The kernel's table, unless a made-up one is given: the program's tests then
// see the disks they make up, whatever the machine has attached.
std::string table_to_read(const std::string& table) {
    const char* own = made_up_table();
    return own && table == partitions_table ? own : table;
}

file_ptr_t open_table(const std::string& table) {
    return file_ptr_t(std::fopen(table_to_read(table).c_str(), "re"), std::fclose);
}

// The next device path of the table; false at its end. Lines without the
// four fields (the header, blank lines) are passed over.
bool next_device(FILE* f, std::string& device) {
    char line[100];
    while (std::fgets(line, sizeof line, f)) {
        unsigned major = 0, minor = 0;
        unsigned long long blocks = 0;
        char name[100];
        if (std::sscanf(line, " %u %u %llu %99[^\n ]", &major, &minor, &blocks, name) != 4)
            continue;
        char path[120];
        std::snprintf(path, sizeof path, "/dev/%s", name); // a longer path is cut
        device = path;
        return true;
    }
    return false;
}

// A partition starts after sector 0. Without the geometry (no such device,
// no permission, a driver without the request) the name decides: a disk's
// name does not end in a digit.
bool whole_disk(const std::string& device) {
    // O_NONBLOCK: a removable drive without a medium must not stall the caller.
    const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        hd_geometry geo;
        const int rc = ::ioctl(fd, HDIO_GETGEO, &geo);
        ::close(fd);
        if (rc == 0)
            return geo.start == 0;
    }
    return device.empty() || !std::isdigit(static_cast<unsigned char>(device.back()));
}

} // namespace

std::vector<std::string> get_disks(const std::string& table) {
    file_ptr_t f = open_table(table);
    if (!f)
        return std::vector<std::string>();
    std::vector<std::string> disks;
    std::string device;
    while (next_device(f.get(), device))
        if (device.find("/dev/loop") != std::string::npos || whole_disk(device))
            disks.push_back(device);
    stored_disks = disks;
    return disks;
}

std::vector<std::string> get_stored_disks(const std::string& table) {
    if (!stored_disks.empty())
        return stored_disks;
    return get_disks(table);
}

bool is_disk(const std::string& path, const std::string& table) {
    if (path.compare(0, 4, "/dev") != 0)
        return false;
    file_ptr_t f = open_table(table);
    if (!f)
        return false;
    std::string device;
    while (next_device(f.get(), device))
        if (device == path)
            return whole_disk(device);
    return false;
}

uint64_t get_size_of_disk(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw pel_error_t("", gettext("Couldn't open ") + device, errno);
    uint64_t size = 0;
    int rc = ::ioctl(fd, BLKGETSIZE64, &size);
    const int err = errno;
    // The disks of a made-up table are files, whose size is their length.
    struct stat st;
    if (rc != 0 && made_up_table() && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        size = static_cast<uint64_t>(st.st_size);
        rc = 0;
    }
    ::close(fd);
    if (rc != 0)
        throw pel_error_t("", gettext("Couldn't get size of disk ") + device, err);
    return size;
}

} // namespace disk_utils
} // namespace pel
