/*
 * Hands each caller its own description string, keeping no shared state.
 */
#include <string>

#include "app/window.h"

namespace kirlo {

std::string DescriptionText() { return {}; }

}  // namespace kirlo
