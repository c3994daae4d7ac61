#pragma once

// How many processors this process may run on at once: its affinity (taskset, a
// container), not the machine's count. At least 1.
unsigned processorsAllowed();
