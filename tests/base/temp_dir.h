#pragma once
// A private temporary directory, removed with everything in it at the end
// of the test.
#include <cstdlib>
#include <string>

#include <boost/filesystem/operations.hpp>

class temp_dir_t {
public:
    temp_dir_t() {
        char tmpl[] = "/tmp/kavex-test-XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~temp_dir_t() {
        boost::system::error_code ec;
        boost::filesystem::remove_all(path_, ec);
    }
    temp_dir_t(const temp_dir_t&) = delete;
    temp_dir_t& operator=(const temp_dir_t&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
