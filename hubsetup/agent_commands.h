#pragma once
// What the dialog asks of the agent program before applying the settings.
// Each runs beside the window, shows and logs its failure, and then calls
// `done` with whether to go on.
#include <functional>
#include <string>

namespace hubsetup {

// "kavex-agent -d": forget the stored password.
void drop_pwd(std::function<void(bool)> done);

// "kavex-agent -p" with "LOGIN\nPASSWORD\n" on its standard input, when a
// login was entered (otherwise `done(true)` at once). The fields are left as
// they are: every OK sends them again, after the drop, until one succeeds.
void set_login_pass(const std::string& login, const std::string& password, std::function<void(bool)> done);

} // namespace hubsetup
