#pragma once
// Which file a scan judged at each path of its list: the file as it was
// when its path was handed to the daemon, so that an action chosen on the
// list later acts only on that file, not on whatever has been put at the
// path since, nor on one that changed while the daemon read it.
#include <map>
#include <string>

#include <boost/optional.hpp>

#include "threats/file_identity.h"

namespace pel {

class judged_files_t {
public:
    // The file the daemon read; none forgets the path (a row the
    // program itself changed, or a file that was not there to look at).
    void set(const std::string& path, const boost::optional<file_identity_t>& judged);
    boost::optional<file_identity_t> at(const std::string& path) const;
    void clear() { judged_.clear(); }

private:
    std::map<std::string, file_identity_t> judged_;
};

} // namespace pel
