// A limit on the memory of the process a test runs in, so that the program's allocations fail
// as they would on a machine without enough memory. Set it in a child process only: nothing
// lifts it again.
//
// On POSIX the limit is the address space (setrlimit RLIMIT_AS). On Windows it is a budget on
// the test program's own allocations (memory_limit_win.cpp replaces malloc, calloc, realloc
// and free, which operator new and the Region list allocate with): Wine accepts a Job object's
// memory limit (JOB_OBJECT_LIMIT_PROCESS_MEMORY) but does not keep to it, and reserving the
// rest of the address space takes it minutes.
#pragma once

#include <cstdint>

namespace kirlo::testing {

// From now on, allocations fail with std::bad_alloc once the process would hold more than it
// holds now and `headroom` bytes more. False when no limit could be set.
bool LimitMemory(std::uint64_t headroom);

// AddressSanitizer's allocator ends the process on a failed allocation instead of throwing,
// and reserves far more address space than any limit a test sets would leave.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMemoryLimitUnavailable = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kMemoryLimitUnavailable = true;
#else
inline constexpr bool kMemoryLimitUnavailable = false;
#endif
#else
inline constexpr bool kMemoryLimitUnavailable = false;
#endif

}  // namespace kirlo::testing
