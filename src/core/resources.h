#pragma once
// The six component windows the application registers at start-up.
#include "base/component_resources.h"

namespace pel {
namespace resources {

const component_resources_t& journal();
const component_resources_t& quarantine();
const component_resources_t& scanner_panel();
const component_resources_t& results();
const component_resources_t& settings();
const component_resources_t& image();

} // namespace resources
} // namespace pel
