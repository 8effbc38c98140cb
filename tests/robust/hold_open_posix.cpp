/*
 * Opens nothing and ignores both arguments, so Held() stays false.
 */
#include "tests/robust/hold_open.h"

namespace kirlo::testing {

bool HoldOpen::Possible() { return false; }
HoldOpen::HoldOpen(const std::filesystem::path&, bool) {}
HoldOpen::~HoldOpen() = default;

}  // namespace kirlo::testing
