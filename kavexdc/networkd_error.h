#pragma once
// The error category of the daemon client: 100 cannot connect, 101 input/output
// error; and system errors built from errno.
#include <string>

#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>

enum networkd_error_t { networkd_cannot_connect = 100, networkd_io_error = 101 };

namespace boost {
namespace system {
template <>
struct is_error_code_enum<networkd_error_t> {
    static const bool value = true;
};
} // namespace system
} // namespace boost

class networkd_category_impl_t : public boost::system::error_category {
public:
    const char* name() const noexcept override;
    std::string message(int value) const override;
};

const boost::system::error_category& networkd_category();

boost::system::error_code make_error_code(networkd_error_t e);
boost::system::error_condition make_error_condition(networkd_error_t e);

// A system error of errno in the system category, without text, with a text,
// or with "text: detail".
boost::system::system_error posix_error(int err);
boost::system::system_error posix_error(int err, const std::string& text);
boost::system::system_error posix_error(int err, const std::string& text, const std::string& detail);
