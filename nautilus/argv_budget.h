#pragma once
// How much a command line may carry. The system refuses to start a program
// whose arguments and environment together pass its limit (E2BIG), and any
// single argument longer than 128 KiB.
#include <glib.h>

namespace kavex_nautilus {

class argv_budget_t {
public:
    // The room left for further arguments in one start of a program with
    // the `fixed` arguments (nullptr-ended), which inherits this process's
    // environment: this process's limit (sysconf(_SC_ARG_MAX), at most the
    // 6 MiB the kernel takes whatever the stack's limit) less the
    // environment and the fixed arguments, and less an eighth of the limit,
    // so that no start depends on the figure being exact (it also covers
    // what the system copies beside the arguments, such as the path of the
    // program run); 0 when nothing is left.
    static argv_budget_t measure(const gchar* const* fixed);

    // What one argument of `length` bytes takes of the room: its bytes, its
    // end and its pointer.
    static gsize cost(gsize length);
    // Whether an argument of `length` bytes can be passed at all.
    static bool fits_one(gsize length);

    gsize bytes() const { return bytes_; }

private:
    explicit argv_budget_t(gsize bytes) : bytes_(bytes) {}

    gsize bytes_;
};

} // namespace kavex_nautilus
