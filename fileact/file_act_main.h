#pragma once
// What the program kavex-file-act does with its command line (see
// program/main.cpp); its exit status.
namespace fileact {

int file_act_main(int argc, char** argv);

} // namespace fileact
