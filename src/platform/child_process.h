// Helper programs run under limits: a child started from an argument list
// with an input descriptor as its fd 3 and a pipe back to us as its fd 4,
// read with a deadline, then killed if need be and reaped. The child's own
// side (its mapped input, its address-space limit) is here too, so nothing
// outside platform/ touches process machinery.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

using ChildClock = std::chrono::steady_clock;

// The descriptors a child finds open: what it reads and where it answers.
inline constexpr int kChildInputFd = 3;
inline constexpr int kChildAnswerFd = 4;
// A child that could not be started (exec failed) exits with this.
inline constexpr int kChildNotStarted = 127;

struct ChildLimits {
    int cpuSeconds = 0;          // soft limit (SIGXCPU), the hard one a second later; 0: none
};

struct ChildProcess {
    int pid = -1;
    int answer = -1;             // the read end of the child's fd 4
};

// How a child ended.
struct ChildEnd {
    bool killed = false;         // by us, at the deadline
    bool exited = false;         // on its own, with exitCode
    int exitCode = 0;
    int signal = 0;              // the signal that ended it, when not exited
};

// A sealed-size copy of `bytes` in an anonymous memory file; -1 on failure.
int MemoryFileOf(std::span<const uint8_t> bytes);
void CloseDescriptor(int fd);

// Starts argv[0] (a full path) with `argv` and `input` as its fd 3. Between
// fork and exec the child only moves descriptors, turns core dumps off,
// sets the processor-time limit, asks to be killed when this thread ends
// (and exits at once if it already has), and calls exec: nothing of this
// threaded process runs in the child. False when it cannot be started
// (`child` stays empty then).
bool StartChild(char* const* argv, int input, const ChildLimits& limits, ChildProcess& child);

enum class ChildRead { All, End, Late, Failed };

// Exactly `size` bytes of the child's answer, unless the answer ends (End),
// the deadline passes (Late) or the pipe fails.
ChildRead ReadFromChild(const ChildProcess& child, void* data, size_t size, ChildClock::time_point deadline);

// Closes our end of the pipe, waits for the child until `deadline`, then
// kills it; reaps it in any case. `child` is empty afterwards.
ChildEnd EndChild(ChildProcess& child, ChildClock::time_point deadline);

// The full path of `name` beside the running program, or in the folder above
// it (the tests and the benchmarks live in folders of the build); empty when
// neither is an executable file.
std::string ProgramBesideThisOne(const char* name);

// This process's own address-space limit (inherited by every child, as
// ulimit -v sets it); 0 for none.
uint64_t InheritedAddressSpaceLimit();

// ---- The child's side --------------------------------------------------

// Runs argv[0] (a full path) in place of this process, with the same
// descriptors and limits; returns only when it cannot (errno says why).
void BecomeProgram(char* const* argv);

// The input on fd 3, mapped read-only (empty for an empty input); false when
// fd 3 is not a mappable file.
bool MapChildInput(std::span<const uint8_t>& input);

// Limits this process's address space to what it has mapped now plus
// `bytes`, so the limit counts only what the work itself takes.
void LimitAddressSpaceFromNow(uint64_t bytes);

// A reader that has gone away makes writes fail instead of ending us.
void IgnoreBrokenPipes();

// Ends this process at once: no exit handlers, no unwinding, no leak checks.
[[noreturn]] void ExitNow(int code);
