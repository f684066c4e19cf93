#pragma once
// Goes down a path one name at a time, as the kernel does when it opens
// one, without letting the kernel follow anything on its own: each folder
// entered and each link followed is looked at, from the descriptor the walk
// goes on from, and handed to `step` in the order met, which may end the
// walk by returning false. "." stays where it is, ".." goes up (the kernel
// knows what lies above a mount point), a link's target is walked in its
// place, from "/" when it begins with one, up to 40 links. So a look taken
// this way at the walk and another at the answer meet the same steps, in
// the same order, for as long as nothing along the path moved.
#include <functional>
#include <string>

#include "fileact/unique_fd.h"
#include "kavexdc/path_step.h"

// The step, and the folder it is an entry of, looked at just before it;
// none where no rename can put anything else at the step's place: "/",
// and what ".." leads to.
typedef std::function<bool(const path_step_t& step, const path_step_t* in)> step_sink_t;

// From "/" for an absolute path, from the working folder for another;
// that first folder is a step too (an entry of the folder above it). `leave_last`: the path's last name (the
// file the folder holds) is not walked. Returns the folder reached, open
// with O_PATH; none when a name is missing or no folder, the links loop, a
// step could not be looked at or `step` ended the walk (errno then tells
// why, ESTALE for `step`).
fileact::unique_fd_t walk_steps(const std::string& path, bool leave_last, const step_sink_t& step);

// From the open folder `from`, which is no step itself, down to its entry
// `name`, and what that leads to when it is a link.
fileact::unique_fd_t walk_step(int from, const std::string& name, const step_sink_t& step);

// The path's last name: what is left of it after its last "/" (and of
// those that end it); empty for none.
std::string last_name(const std::string& path);
