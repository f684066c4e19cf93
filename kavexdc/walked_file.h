#pragma once
// A file as the walk found it, before its path went to the daemon: the
// look at the file itself (see sent_look.h) and at the folders its path
// passes through (see folder_chain.h). Both are taken as the walk goes, so
// that a clean answer costs nothing more; only an answer that matters asks
// the path again.
#include <time.h>

#include <string>

#include "kavexdc/folder_chain.h"
#include "kavexdc/sent_look.h"

class walked_file_t {
public:
    walked_file_t() = default;
    walked_file_t(const sent_look_t& look, const folder_chain_t& folders) : look_(look), folders_(folders) {}

    const sent_look_t& look() const { return look_; }

    // Whether `path` leads now through another folder than the walk's, or
    // one moved at or after `sent` (path_step_t::clock_now() as the path
    // went to the daemon), or names another file than the one looked at,
    // or that one changed since the look. Without an identity only the
    // folders tell; and a file looked at whose folders could not be, is
    // not known to be the one the daemon read.
    bool changed_at(const std::string& path, const struct timespec& sent) const;

private:
    sent_look_t look_;
    folder_chain_t folders_;
};
