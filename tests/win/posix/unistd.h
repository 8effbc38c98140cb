// The C runtime's own unistd.h, and the POSIX names the tests need beside it.
#pragma once
#include_next <unistd.h>
#include "kirlo_posix.h"
