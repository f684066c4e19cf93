#pragma once
// Whether the program run as root is still at work on the report at a path:
// it holds a lock on its report from the moment it made it until it ends,
// however it ends. Asked when the program that asked has ended meanwhile
// and started again: an empty report then belongs either to a step under
// way or to one that was cut off (SIGKILL) and will never say more.
#include <string>

namespace fileact {

// True while the report's writer runs; false when there is no report or
// nobody holds it. Never follows a link nor waits.
bool report_writer_running(const std::string& path);

} // namespace fileact
