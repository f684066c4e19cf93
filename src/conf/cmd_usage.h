#pragma once
// The texts of "kavex-pel --help" and "kavex-pel --version", written to
// standard output.
namespace pel {

void print_help();
void print_version();

} // namespace pel
