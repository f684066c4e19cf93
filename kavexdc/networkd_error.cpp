/*
 * Gives the daemon client's two error codes a Boost error category, so make_error_code turns
 * networkd_error_t values into error_code objects, and builds system_error exceptions from errno
 * values. The category is one function-local static, so every code made here refers to the same
 * category object.
 */
#include "kavexdc/networkd_error.h"

const char* networkd_category_impl_t::name() const noexcept { return "networkd"; }

std::string networkd_category_impl_t::message(int value) const {
    switch (value) {
    case networkd_cannot_connect:
        return "can't connect to kavexd";
    case networkd_io_error:
        return "kavexd io error";
    default:
        return "unknown networkd error";
    }
}

const boost::system::error_category& networkd_category() {
    static const networkd_category_impl_t instance;
    return instance;
}

boost::system::error_code make_error_code(networkd_error_t e) {
    return boost::system::error_code(static_cast<int>(e), networkd_category());
}

boost::system::error_condition make_error_condition(networkd_error_t e) {
    return boost::system::error_condition(static_cast<int>(e), networkd_category());
}

boost::system::system_error posix_error(int err) {
    return boost::system::system_error(err, boost::system::system_category());
}

boost::system::system_error posix_error(int err, const std::string& text) {
    return boost::system::system_error(err, boost::system::system_category(), text);
}

boost::system::system_error posix_error(int err, const std::string& text, const std::string& detail) {
    std::string what;
    try {
        what = text + ": " + detail;
    } catch (...) {
        // Building the combined text can throw, for instance when memory runs out; the error is
        // then still returned, only without text.
        return posix_error(err);
    }
    return boost::system::system_error(err, boost::system::system_category(), what);
}
