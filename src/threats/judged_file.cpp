#include "threats/judged_file.h"

#include <libintl.h>

#include <cerrno>

#include "base/errno_text.h"
#include "threats/act_reason.h"
#include "threats/action_failure.h"

namespace pel {

namespace {

void refuse(const char* action, const std::string& path, const std::string& why) {
    pel_actions::report_failure(pel_actions::cannot(action, path, why).what());
}

} // namespace

void refuse_unjudged(const char* action, const std::string& path) {
    refuse(action, path, pel_actions::changed_since_found());
}

bool still_judged(const char* action, const std::string& path, const boost::optional<file_identity_t>& judged) {
    if (!judged) {
        refuse_unjudged(action, path);
        return false;
    }
    const boost::optional<file_identity_t> now = file_identity_t::of(path);
    if (now && *now == *judged)
        return true;
    // Gone, or out of reach: said as it is. Anything else at the path is
    // another file.
    const int error = errno;
    refuse(action, path, !now && error != EINVAL ? pel_utils::errno_text(error) : pel_actions::changed_since_found());
    return false;
}

} // namespace pel
