// The Windows build's stand-in for the child-process helper of the POSIX tests
// (tests/robust/child.h), found first on the Windows build's include path. Windows has no
// user who ignores the read-only attribute, so nothing needs to run as another user: the
// piece runs in the test's own process and hands back what it returned.
#pragma once

#include <functional>
#include <string>

#include "tests/support/child_process.h"

namespace kirlo::testing {

inline constexpr int kUnprivilegedId = 65534;
inline constexpr int kCannotDrop = 77;

inline ChildResult RunInChild(const std::function<std::string()>& body, bool /*unprivileged*/) {
    ChildResult result;
    result.output = body();
    result.exited = true;
    result.code = 0;
    return result;
}

}  // namespace kirlo::testing
