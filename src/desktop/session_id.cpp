#include "desktop/session_id.h"

#include "log/pel_log.h"

namespace pel {

namespace {

// Main thread only: set while the command line is parsed, read when the
// session is joined.
std::string& stored_id() {
    static std::string id;
    return id;
}

} // namespace

void set_session_id(const std::string& id) {
    PEL_LOG(LOG_DEBUG, "previous session id is " << id);
    stored_id() = id;
}

const std::string& get_session_id() { return stored_id(); }

} // namespace pel
