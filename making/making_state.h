// State that mascot making keeps beside the window's members.
#pragma once

namespace kirlo {

struct MakingState {};

}  // namespace kirlo
