// hubsetup-gui: configures how the central-protection agent reaches its
// server. Started as root by kavex-pel.
#include "hubsetup/run_dialog.h"

int main(int argc, char** argv) { return hubsetup::run_dialog(argc, argv); }
