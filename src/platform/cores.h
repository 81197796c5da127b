// How many processors this process may run on.
#pragma once

// The processors in this process's CPU affinity mask (so taskset and container
// limits count), at least 1.
int UsableCoreCount();
