// The affinity mask through sched_getaffinity, grown until the kernel's mask fits.
#include "platform/cores.h"

#include <sched.h>

int UsableCoreCount()
{
    // CPU_ALLOC sets of growing size: a machine with more processors than the
    // fixed cpu_set_t holds answers EINVAL to the smaller ones.
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set)
            return 1;
        const size_t bytes = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(bytes, set);
        const int got = sched_getaffinity(0, bytes, set);
        const int count = got == 0 ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (got == 0)
            return count > 0 ? count : 1;
    }
    return 1;
}
