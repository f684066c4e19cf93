#pragma once
// What the dialog asks of the agent program before applying the settings.
// Each shows and logs its failure and answers whether to go on.
namespace hubsetup {

// "kavex-agent -d": forget the stored password.
bool drop_pwd();

// "kavex-agent -p" with "LOGIN\nPASSWORD\n" on its standard input, when a
// login was entered. Success empties both fields, so that a second OK does
// not send an empty password over the one just stored.
bool set_login_pass();

} // namespace hubsetup
