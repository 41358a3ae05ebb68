// The four cores of the library, as a value for the front ends and the typed
// interfaces to choose from.
#pragma once

// automatic: the adaptive core of automatic.h, which reads no window bounds.
enum class core_variant { aggdef1_dqds, aggdef2_dqds, aggdef2_dqd, automatic };
