// kavex-file-act: what the program does to a file as root, as a program of
// its own run with an argument vector (see fileact/act_request.h). It acts
// only on the file that was judged, through no name another user can
// change, and says what it did in the report file the asking program made
// for it; its exit status is for people only: 0 done, 1 refused, 2 a bad
// command line, 3 no report of the person's to write into (nothing done).
// It acts with root's rights on whatever its arguments name: it is meant to
// be run only through the question for root's password, never granted to
// anyone on its own (sudoers, polkit).
//
// It is short, and it finishes or undoes its step whatever the person's
// session sends it meanwhile: a terminal closed under su hangs its programs
// up, su passes its own end on, and a step cut in the middle would leave the
// file renamed aside or a new file beside it. Only SIGKILL ends it early.
#include "fileact/file_act_main.h"

int main(int argc, char** argv) { return fileact::file_act_main(argc, argv); }
