// The processors this process may run on.
#pragma once

// Processors in the process's affinity mask (the hardware's count where that
// cannot be read), at least 1.
unsigned available_cores();
