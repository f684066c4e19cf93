#ifndef KAVEX_TESTS_KX_TEST_DIR_H
#define KAVEX_TESTS_KX_TEST_DIR_H

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <filesystem>
#include <system_error>

// A private temporary directory, removed with everything in it at the end of
// the test. Kept short: Unix socket paths inside it must stay below 108 bytes.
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
        std::ofstream out(file(name).c_str(), std::ios::binary);
        out << content;
        return file(name);
    }

    static std::string read(const std::string& path)
    {
        std::ifstream in(path.c_str(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string m_path;
};

#endif
