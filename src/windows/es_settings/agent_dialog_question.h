#pragma once
// What the start of the agent configuration dialog as root does, in words,
// for the question before root's password: the program and each of its
// arguments, set apart as root's question sets apart every name (quoted and
// coded, see base/quoted_name.h), so that whoever answers for root reads
// what will run.
#include <string>

#include "base/pel_su.h"

namespace pel {
namespace es_settings {

std::string agent_dialog_question(const pel_su_t::command_t& command);

} // namespace es_settings
} // namespace pel
