// Takes the place of GTK's main loop in a kavex-pel started with this module
// in LD_PRELOAD: the loop fails as soon as it is entered, as an exception
// escaping a handler run by the loop would, after a start that went well.
#include <stdexcept>

extern "C" void gtk_main() { throw std::runtime_error("the main loop failed"); }
