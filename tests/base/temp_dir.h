#pragma once
// A private temporary directory for one test, removed with everything in it
// at the end. It is made in $TMPDIR (/tmp when unset) unless the test names
// another parent; when it cannot be made the constructor throws with the
// reason, which fails the test that wanted it. Names stay short: Unix socket
// paths inside it must stay below 108 bytes.
//
// Uses std::filesystem only, so test programs without Boost.Filesystem can
// include it too.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

class temp_dir_t {
public:
    temp_dir_t() : temp_dir_t(default_parent()) {}
    explicit temp_dir_t(const std::string& parent) {
        std::string pattern = parent + "/kavex-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data()))
            throw std::runtime_error("cannot create a temporary directory in " + parent + ": " + std::strerror(errno));
        path_ = buf.data();
    }
    ~temp_dir_t() {
        namespace fs = std::filesystem;
        std::error_code ec;
        // Tests take permissions away; give directories theirs back so that
        // everything can go. Links are not followed: what they point to is
        // not ours.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            std::error_code type_ec;
            if (it->symlink_status(type_ec).type() == fs::file_type::directory)
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, type_ec);
        }
        fs::remove_all(path_, ec);
    }
    temp_dir_t(const temp_dir_t&) = delete;
    temp_dir_t& operator=(const temp_dir_t&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Writes a file below the directory, making the directories on its way,
    // and returns its path.
    std::string write(const std::string& name, const std::string& content) const {
        const std::string p = *this / name;
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << content;
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + p);
        return p;
    }

private:
    static std::string default_parent() {
        const char* tmpdir = std::getenv("TMPDIR");
        std::string parent = tmpdir && *tmpdir ? tmpdir : "/tmp";
        while (parent.size() > 1 && parent.back() == '/')
            parent.pop_back();
        return parent;
    }

    std::string path_;
};

// Makes the temporary directories of the processes started while it lives
// (those of temp_dir_t, and of anything else that honours TMPDIR) inside
// `dir`, by pointing TMPDIR there; the previous value comes back at the end.
// A death test's child in the "threadsafe" style runs the test again from
// its start, temporary directories included, and ends by exit(), _exit() or
// a signal, none of which removes them: made inside the parent's directory,
// they go with it. Set it before the process starts threads of its own that
// might read the environment.
class tmpdir_inside_t {
public:
    explicit tmpdir_inside_t(const temp_dir_t& dir) {
        const char* old = std::getenv("TMPDIR");
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        setenv("TMPDIR", dir.path().c_str(), 1);
    }
    ~tmpdir_inside_t() {
        if (had_)
            setenv("TMPDIR", old_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    tmpdir_inside_t(const tmpdir_inside_t&) = delete;
    tmpdir_inside_t& operator=(const tmpdir_inside_t&) = delete;

private:
    bool had_ = false;
    std::string old_;
};
