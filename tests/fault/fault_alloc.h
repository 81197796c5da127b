// A global operator new that fails on demand (this test binary only).
#pragma once

#include <cstdint>

// Arms the n-th (zero-based) operator new from now on to fail once, on any
// thread; -1 disarms. FaultFired says whether the armed one has failed since.
void ArmAllocationFault(long n);
// The same, but the n-th and every allocation after it fail (a lasting
// shortage) until disarmed with ArmAllocationFault(-1).
void ArmAllocationFaultFrom(long n);
bool AllocationFaultFired();
// Allocations counted since the last ArmAllocationFault.
long AllocationsSinceArmed();
