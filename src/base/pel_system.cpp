#include "base/pel_system.h"

#include "base/pel_process_sync.h"

namespace pel {

int pel_system(const std::string& path, const std::vector<std::string>& args) {
    pel_process_sync_t p(path, args);
    p.start();
    return p.get_status();
}

std::string get_output(const std::string& path, const std::vector<std::string>& args, std::string& err) {
    pel_process_sync_t p(path, args);
    p.start();
    err = p.get_stderr();
    return p.get_stdout();
}

std::string get_output(const std::string& path, const std::vector<std::string>& args) {
    std::string err;
    return get_output(path, args, err);
}

std::string get_output(const std::string& path) { return get_output(path, std::vector<std::string>(1, path)); }

} // namespace pel
