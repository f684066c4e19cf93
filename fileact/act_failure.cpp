/*
 * Maps each step to its report keyword and back through one table, and builds the exception's
 * message from that keyword and, for a nonzero error number, the system's text for it.
 */
#include "fileact/act_failure.h"

#include <cstring>
#include <utility>

namespace fileact {

namespace {

// Every act_step_t value appears once, each with its own word of lower-case letters and no spaces,
// so both lookups stop at the single match.
const std::pair<act_step_t, const char*> keywords[] = {
    {act_step_t::changed, "changed"},
    {act_step_t::interfered, "interfered"},
    {act_step_t::not_regular, "notregular"},
    {act_step_t::walk, "walk"},
    {act_step_t::open, "open"},
    {act_step_t::create, "create"},
    {act_step_t::owner, "owner"},
    {act_step_t::mode, "mode"},
    {act_step_t::xattr, "xattr"},
    {act_step_t::write, "write"},
    {act_step_t::read, "read"},
    {act_step_t::sync, "sync"},
    {act_step_t::rename, "rename"},
    {act_step_t::remove, "remove"},
    {act_step_t::usage, "usage"},
    {act_step_t::unrecorded, "unrecorded"},
    {act_step_t::unrecordable, "unrecordable"},
    {act_step_t::full, "full"},
};

// For example, open with a nonzero error gives "open: " followed by strerror's text for it; open
// with 0 gives just "open".
std::string what_of(act_step_t step, int error) {
    std::string text = step_keyword(step);
    if (error != 0)
        text += std::string(": ") + std::strerror(error);
    return text;
}

} // namespace

act_failure_t::act_failure_t(act_step_t step, int error)
    : std::runtime_error(what_of(step, error)), step_(step), error_(error) {}

std::string step_keyword(act_step_t step) {
    for (const auto& k : keywords)
        if (k.first == step)
            return k.second;
    // The table covers every enumerator, so only a value outside the enum reaches this fallback.
    return "usage";
}

boost::optional<act_step_t> step_of_keyword(const std::string& word) {
    for (const auto& k : keywords)
        if (word == k.second)
            return k.first;
    return boost::none;
}

} // namespace fileact
