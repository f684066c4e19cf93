#pragma once
// The two programs that write a disk image, "dd if=<device> bs=10k" piped
// into "gzip", started from argument vectors in one process group of their
// own, with gzip's output on a file this object opens itself: no text
// reaches a shell, and a link planted at the target is refused, not followed.
#include <string>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace pel {

class image_pipeline_t {
public:
    // How both programs ended: raw wait statuses and what each wrote to its
    // standard error (the first few kilobytes).
    struct outcome_t {
        int dd_status = 0;
        int gzip_status = 0;
        std::string dd_errors;
        std::string gzip_errors;
    };
    typedef boost::function<void(const outcome_t&)> callback_t;

    image_pipeline_t(const std::string& device, const std::string& target);
    image_pipeline_t(const image_pipeline_t&) = delete;
    image_pipeline_t& operator=(const image_pipeline_t&) = delete;

    // Creates or truncates the target (a regular file, not through a link)
    // and starts both programs; returns at once. `done` runs once, on
    // another thread, when both have ended. Throws pel_error_t, with nothing
    // started, when the target cannot be opened or the programs cannot be
    // forked. One start per object.
    void start(const callback_t& done);

    // SIGKILL to the whole group while one of the programs runs; nothing
    // before the start or once both have been reaped.
    void stop();

    struct impl;

private:
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
