#pragma once
// The X session id the session manager gave the previous run (--sessionid),
// offered again when the program joins the session.
#include <string>

namespace pel {

void set_session_id(const std::string& id);
const std::string& get_session_id();

} // namespace pel
