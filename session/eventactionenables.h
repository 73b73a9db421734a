// The "Enable" words of the event actions by action index (BQ_ACTION_MONITOR_START ...
// BQ_ACTION_HIGHLIGHT): what the trace window shows of the stored event actions.
#pragma once

// Standard library
#include <array>
#include <cstdint>

// Card library
#include "brondel.h"

namespace velmora {

using EventActionEnables = std::array<std::int32_t, BQ_EVENT_ACTIONS>;

}  // namespace velmora
