/*
 * Counts the processors in the calling thread's affinity mask, falling back to the standard
 * library's count, then to 1.
 */
#include "formats/processors.h"

#include <sched.h>
#include <thread>

unsigned processorsAllowed() {
    cpu_set_t allowed;
    int processors = 0;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) processors = CPU_COUNT(&allowed);
    if (processors <= 0) processors = static_cast<int>(std::thread::hardware_concurrency());
    return processors > 0 ? static_cast<unsigned>(processors) : 1u;
}
