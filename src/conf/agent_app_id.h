#pragma once
// How an application of the suite names itself to the central-protection agent.
#include <cstdint>
#include <string>

namespace pel_agent {

struct agent_app_id_t {
    agent_app_id_t(std::uint32_t number, const std::string& name) : number(number), name(name) {}

    std::uint32_t number;
    std::string name;
};

bool operator==(const agent_app_id_t& a, const agent_app_id_t& b);
bool operator!=(const agent_app_id_t& a, const agent_app_id_t& b);

// The on-demand scanner (7, "kavex-scanner") and the on-access monitor
// (61, "kavex-warlin"). Both live for the whole process, so agent layers may
// keep references to them.
const agent_app_id_t& scanner_app_id();
const agent_app_id_t& warlin_app_id();

} // namespace pel_agent
