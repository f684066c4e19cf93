/*
 * Hands the whole write over to file_aside_t, which is built and put in place at once.
 */
#include "base/safe_write.h"

#include "base/file_aside.h"

namespace pel_utils {

void safe_write_file(const std::string& path, const std::string& content, mode_t mode) {
    file_aside_t(path, content, mode).put_in_place();
}

} // namespace pel_utils
