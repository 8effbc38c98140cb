// Stands in for the POSIX header of this name in the Windows build of the tests.
#pragma once
#include "../kirlo_posix.h"
