// The memory limit on Windows: a budget on what the test program holds through malloc, calloc
// and realloc, which are replaced here (operator new, the C++ runtime's, allocates with
// malloc). The memory itself comes from the C runtime's own functions. Each block carries a
// mark, its size and where its memory begins just in front of it, so that the bytes held are
// known at every free; a block without the mark was allocated inside the C runtime's DLL and
// goes back to it uncounted.
#include "tests/robust/memory_limit.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include <windows.h>

namespace kirlo::testing {
namespace {

struct Header {
    std::uint64_t mark;
    std::size_t size;
};
static_assert(sizeof(Header) == 16);
constexpr std::uint64_t kMark = 0x6b69726c6f6d656dULL;

// The C runtime the program is linked with.
#ifdef _UCRT
constexpr const wchar_t* kRuntime = L"ucrtbase.dll";
#else
constexpr const wchar_t* kRuntime = L"msvcrt.dll";
#endif

// Bytes held in the program's blocks, and the most that may be held.
std::atomic<std::int64_t> held{0};
std::atomic<std::int64_t> ceiling{std::numeric_limits<std::int64_t>::max()};

using MallocFunction = void*(__cdecl*)(std::size_t);
using ReallocFunction = void*(__cdecl*)(void*, std::size_t);
using FreeFunction = void(__cdecl*)(void*);

// The C runtime's own function `name`. Looked up at first use, before any constructor may
// have run, so with nothing that could allocate.
template <typename Function>
Function Runtime(std::atomic<Function>& cache, const char* name) {
    Function f = cache.load(std::memory_order_acquire);
    if (!f) {
        f = reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(kRuntime), name)));
        cache.store(f, std::memory_order_release);
    }
    return f;
}
std::atomic<MallocFunction> runtimeMalloc{nullptr};
std::atomic<ReallocFunction> runtimeRealloc{nullptr};
std::atomic<FreeFunction> runtimeFree{nullptr};

Header* HeaderOf(void* block) { return static_cast<Header*>(block) - 1; }

// Counts `more` bytes in; false (counting nothing) when they would pass the ceiling.
bool Count(std::int64_t more) {
    if (more <= 0) {
        held.fetch_add(more, std::memory_order_relaxed);
        return true;
    }
    if (held.fetch_add(more, std::memory_order_relaxed) + more > ceiling.load(std::memory_order_relaxed)) {
        held.fetch_sub(more, std::memory_order_relaxed);
        return false;
    }
    return true;
}

constexpr std::size_t kLargest = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()) - sizeof(Header);

void* Take(std::size_t size) {
    if (size > kLargest || !Count(static_cast<std::int64_t>(size))) {
        errno = ENOMEM;
        return nullptr;
    }
    auto* header = static_cast<Header*>(Runtime(runtimeMalloc, "malloc")(sizeof(Header) + size));
    if (!header) {
        held.fetch_sub(static_cast<std::int64_t>(size), std::memory_order_relaxed);
        return nullptr;
    }
    *header = Header{kMark, size};
    return header + 1;
}

void Give(void* block) {
    if (!block) return;
    Header* header = HeaderOf(block);
    if (header->mark != kMark) {
        Runtime(runtimeFree, "free")(block);
        return;
    }
    header->mark = 0;
    held.fetch_sub(static_cast<std::int64_t>(header->size), std::memory_order_relaxed);
    Runtime(runtimeFree, "free")(header);
}

void* Resize(void* block, std::size_t size) {
    if (!block) return Take(size);
    if (size == 0) {
        Give(block);
        return nullptr;
    }
    Header* header = HeaderOf(block);
    if (header->mark != kMark) return Runtime(runtimeRealloc, "realloc")(block, size);
    if (size > kLargest) {
        errno = ENOMEM;
        return nullptr;
    }
    const std::int64_t more = static_cast<std::int64_t>(size) - static_cast<std::int64_t>(header->size);
    if (!Count(more)) {
        errno = ENOMEM;
        return nullptr;
    }
    auto* moved = static_cast<Header*>(Runtime(runtimeRealloc, "realloc")(header, sizeof(Header) + size));
    if (!moved) {
        held.fetch_sub(more, std::memory_order_relaxed);
        return nullptr;
    }
    moved->size = size;
    return moved + 1;
}

}  // namespace

bool LimitMemory(std::uint64_t headroom) {
    const std::int64_t now = held.load();
    if (headroom > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - now)) return false;
    ceiling.store(now + static_cast<std::int64_t>(headroom));
    return true;
}

}  // namespace kirlo::testing

extern "C" {

void* __cdecl malloc(std::size_t size) { return kirlo::testing::Take(size); }

void* __cdecl calloc(std::size_t count, std::size_t size) {
    if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size) {
        errno = ENOMEM;
        return nullptr;
    }
    void* block = kirlo::testing::Take(count * size);
    if (block) std::memset(block, 0, count * size);
    return block;
}

void* __cdecl realloc(void* block, std::size_t size) { return kirlo::testing::Resize(block, size); }

void __cdecl free(void* block) { kirlo::testing::Give(block); }

}  // extern "C"
