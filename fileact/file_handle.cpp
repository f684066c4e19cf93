/*
 * Takes a file's handle from the kernel with name_to_handle_at, writes it as text and reads it
 * back, and later opens it again with open_by_handle_at to look whether the file is still there.
 * The handle goes through a struct file_handle laid in a vector of 64-bit words, so its head stays
 * aligned however many handle bytes follow. The device is taken with the handle and checked again
 * on each look, since a handle holds only on its own file system. The text is "DEVICE TYPE HEX",
 * two lowercase hex digits for each byte.
 */
#include "fileact/file_handle.h"

#include <fcntl.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "fileact/decimal.h"
#include "fileact/file_identity.h"
#include "fileact/identity_words.h"
#include "fileact/unique_fd.h"

namespace fileact {

namespace {

const char* const hex_digits = "0123456789abcdef";

// strchr also finds the terminating nul, so '\0' needs its own refusal. Any other character
// outside the sixteen gives -1. 'c' sits at offset 12 and gives 12, while 'C' gives -1: only
// lowercase is read, so each byte has one way to be written.
int hex_value(char c) {
    const char* at = std::strchr(hex_digits, c);
    return c != '\0' && at ? static_cast<int>(at - hex_digits) : -1;
}

// A struct file_handle with room for `bytes` after its head, kept aligned.
std::vector<uint64_t> handle_buffer(std::size_t bytes) {
    // Rounds up to whole words. With an 8-byte head and 128 handle bytes, (8 + 128 + 7) / 8 = 17
    // words.
    return std::vector<uint64_t>((sizeof(struct file_handle) + bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t));
}

} // namespace

boost::optional<file_handle_t> handle_of(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return boost::none;
    std::vector<uint64_t> buffer = handle_buffer(most_handle_bytes);
    auto* handle = reinterpret_cast<struct file_handle*>(buffer.data());
    // The kernel reads handle_bytes as the room there is and writes back the handle's real length.
    handle->handle_bytes = most_handle_bytes;
    int mount_id = 0;
    // An empty path with AT_EMPTY_PATH names fd itself, so an O_PATH descriptor works too. A
    // length of zero, or one above the room, also gives none.
    if (::name_to_handle_at(fd, "", handle, &mount_id, AT_EMPTY_PATH) != 0 || handle->handle_bytes == 0 ||
        handle->handle_bytes > most_handle_bytes)
        return boost::none;
    file_handle_t h;
    // st_dev is kept as the file system the handle belongs to. look_by_handle compares it before
    // opening and again after.
    h.device = st.st_dev;
    h.type = handle->handle_type;
    h.bytes.assign(reinterpret_cast<const char*>(handle->f_handle), handle->handle_bytes);
    return h;
}

handle_look_t look_by_handle(const file_handle_t& h, int folder, struct statx& status) {
    struct stat st;
    // Refuses a handle with no bytes or too many, and a folder on another device, before anything
    // is opened. open_by_handle_at reads the handle against the folder's file system.
    if (h.bytes.empty() || h.bytes.size() > most_handle_bytes || ::fstat(folder, &st) != 0 || st.st_dev != h.device)
        return handle_look_t::unknown;
    // The kernel takes no O_PATH descriptor for the file system.
    const unique_fd_t opened(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.valid())
        return handle_look_t::unknown;
    // The stored type and bytes are laid back into a struct file_handle of just their size.
    std::vector<uint64_t> buffer = handle_buffer(h.bytes.size());
    auto* handle = reinterpret_cast<struct file_handle*>(buffer.data());
    handle->handle_bytes = static_cast<unsigned int>(h.bytes.size());
    handle->handle_type = h.type;
    std::memcpy(handle->f_handle, h.bytes.data(), h.bytes.size());
    // Opened with O_PATH only: the file is looked at, never read.
    const unique_fd_t fd(::open_by_handle_at(opened.get(), handle, O_PATH | O_CLOEXEC));
    if (!fd.valid())
        return errno == ESTALE ? handle_look_t::gone : handle_look_t::unknown;
    // The device is compared again on the opened file, so a handle that led to another file system
    // gives unknown.
    if (::statx(fd.get(), "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, file_identity_t::statx_mask, &status) != 0 ||
        makedev(status.stx_dev_major, status.stx_dev_minor) != h.device)
        return handle_look_t::unknown;
    return handle_look_t::there;
}

std::string handle_text(const file_handle_t& h) {
    std::string hex;
    for (const char c : h.bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += hex_digits[byte >> 4];
        hex += hex_digits[byte & 0xf];
    }
    // Device 2049, type 1 and the bytes 0x0a 0xff give "2049 1 0aff".
    return std::to_string(h.device) + " " + std::to_string(h.type) + " " + hex;
}

// Exactly three words are needed. words_of splits at each single blank, so a doubled blank makes
// an extra empty word and the count fails.
boost::optional<file_handle_t> parse_handle(const std::string& text) {
    const std::vector<std::string> words = words_of(text);
    if (words.size() != 3)
        return boost::none;
    const auto device = unsigned_decimal(words[0]);
    const auto type = signed_decimal(words[1]);
    const std::string& hex = words[2];
    // The type must fit an int. The hex must be a whole number of bytes, from 1 to 128 of them, so
    // 256 digits at most.
    if (!device || !type || *type < INT32_MIN || *type > INT32_MAX || hex.empty() || hex.size() % 2 != 0 ||
        hex.size() > 2 * most_handle_bytes)
        return boost::none;
    file_handle_t h;
    h.device = *device;
    h.type = static_cast<int>(*type);
    // Each pair of digits becomes a byte, high digit first: "0a" gives 0 * 16 + 10 = 10.
    for (std::size_t at = 0; at < hex.size(); at += 2) {
        const int high = hex_value(hex[at]);
        const int low = hex_value(hex[at + 1]);
        if (high < 0 || low < 0)
            return boost::none;
        h.bytes += static_cast<char>(high * 16 + low);
    }
    return h;
}

} // namespace fileact
