// The memory limit on POSIX: the address space in use now and the headroom.
#include "tests/robust/memory_limit.h"

#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

namespace kirlo::testing {

namespace {

// The address space this process uses now, in bytes.
std::uint64_t AddressSpace() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long pages = 0;
    const int got = std::fscanf(f, "%llu", &pages);
    std::fclose(f);
    return got == 1 ? pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

}  // namespace

bool LimitMemory(std::uint64_t headroom) {
    const std::uint64_t used = AddressSpace();
    if (used == 0) return false;
    const rlimit limit{used + headroom, used + headroom};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

}  // namespace kirlo::testing
