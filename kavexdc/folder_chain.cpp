/*
 * Builds folder chains as upward-linked, immutable steps: below adds one node that shares its
 * parent, and reach_unchanged flattens the chain root-first, then walks the path again, counting
 * the steps matched in order and unchanged since the given time.
 */
#include "kavexdc/folder_chain.h"

#include <unistd.h>

#include <vector>

#include "kavexdc/step_walk.h"

struct folder_chain_t::step_t {
    step_t(std::shared_ptr<const step_t> above, const path_step_t& look)
        : above(std::move(above)), look(look), depth(this->above ? this->above->depth + 1 : 1) {}

    const std::shared_ptr<const step_t> above;
    const path_step_t look;
    const size_t depth;
};

folder_chain_t folder_chain_t::below(const path_step_t& step) const {
    folder_chain_t chain;
    chain.last_ = std::make_shared<const step_t>(last_, step);
    return chain;
}

fileact::unique_fd_t folder_chain_t::reach_unchanged(const std::string& path, const struct timespec& since) const {
    if (!last_)
        return fileact::unique_fd_t();
    // Indexed by depth minus one, so filling from the last step upward puts the root first: the
    // last step of a depth-3 chain goes to slot 2.
    std::vector<const path_step_t*> steps(last_->depth);
    for (const step_t* s = last_.get(); s; s = s->above.get())
        steps[s->depth - 1] = &s->look;
    const uid_t person = ::geteuid();
    size_t met = 0;
    fileact::unique_fd_t folder = walk_steps(path, true, [&](const path_step_t& now, const path_step_t* in) {
        if (met == steps.size() || steps[met]->changed_since(now, since, in, person))
            return false;
        ++met;
        return true;
    });
    // Only a walk that matched every step, in order, returns the folder.
    if (met != steps.size())
        return fileact::unique_fd_t();
    return folder;
}
