#pragma once
// What the program run as root will do, in words, for whoever is asked for
// root's password: the action, each file and whose it is, made from the
// very request its command line is made from (fileact/act_request.h,
// fileact/finish_request.h), never from another field. Names are set apart
// in quotes (base/quoted_name.h).
#include <string>

#include "fileact/act_request.h"
#include "fileact/finish_request.h"

namespace pel_actions {

std::string root_question_text(const fileact::act_request_t& request);
// `restore`: the earlier action was a restore, whose name is of the copy
// it was making at the place.
std::string root_question_text(const fileact::finish_request_t& request, bool restore = false);

} // namespace pel_actions
