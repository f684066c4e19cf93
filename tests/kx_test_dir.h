#ifndef KAVEX_TESTS_KX_TEST_DIR_H
#define KAVEX_TESTS_KX_TEST_DIR_H

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "base/file_util.h"

// A private temporary directory, removed with everything in it at the end of
// the test. Kept short: Unix socket paths inside it must stay below 108 bytes.
// Uses std::filesystem, so the library's test programs need no Boost.Filesystem.
class KxTestDir {
public:
    KxTestDir()
    {
        char pattern[] = "/tmp/kxipc-XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~KxTestDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    KxTestDir(const KxTestDir&) = delete;
    KxTestDir& operator=(const KxTestDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

    std::string write(const std::string& name, const std::string& content) const
    {
        write_text(file(name), content);
        return file(name);
    }

private:
    std::string m_path;
};

#endif
