#pragma once
// Which file a scan judged at each path of its list: taken as soon as the
// daemon answered, so that an action chosen on the list later acts only on
// that file, not on whatever has been put at the path since.
#include <map>
#include <string>

#include <boost/optional.hpp>

#include "threats/file_identity.h"

namespace pel {

class judged_files_t {
public:
    // The file the daemon answered for; none forgets the path (a row the
    // program itself changed, or a file that was not there to look at).
    void set(const std::string& path, const boost::optional<file_identity_t>& judged);
    boost::optional<file_identity_t> at(const std::string& path) const;
    void clear() { judged_.clear(); }

private:
    std::map<std::string, file_identity_t> judged_;
};

} // namespace pel
