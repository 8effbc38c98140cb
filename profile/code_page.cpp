// POSIX systems have no ANSI code page: the launcher's settings take the program's bytes.
#include "profile/code_page.h"

namespace profile {

bool ToAnsiCodePage(std::string_view text, std::string& bytes) {
    bytes.assign(text);
    return true;
}

}  // namespace profile
