#ifndef KAVEX_TESTS_KX_TEST_DIR_H
#define KAVEX_TESTS_KX_TEST_DIR_H

#include <string>

#include "base/file_util.h"
#include "base/temp_dir.h"

// The shared temporary directory under the names the library's tests use.
class KxTestDir : public temp_dir_t {
public:
    std::string file(const std::string& name) const { return *this / name; }
};

#endif
