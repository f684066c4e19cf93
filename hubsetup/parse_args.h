#pragma once
// The dialog's command line: -d/--debug, -l/--login, -c, -h/--help,
// -v/--version. Help and version end the program with status 0, any other
// option with the usage and status 2; arguments that are not options are
// ignored. Runs before GTK starts, so it needs no display.
namespace hubsetup {

void parse_args(int argc, char** argv);

} // namespace hubsetup
