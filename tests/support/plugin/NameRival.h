#pragma once

// Another instance that takes a name at the last moment: armed with a path, the next rename(), renameat(),
// renameat2() or linkat() of this process whose new name is that path first finds an entry put there, as if
// another process had created it between the caller's last look and its rename. Code that must never replace
// anything then fails to take the name; code that replaces it loses the rival's entry, which a test sees.
//
// How it works: NameRival.cpp, compiled into the plug-in's test executable, defines those four calls itself, so
// they win over the C library's (and over orvane3_io_faults', which they forward to through dlsym RTLD_NEXT, as
// IoFaults does). Disarmed, every call goes straight through. Arm and disarm only while no other thread renames.

#include <string>

namespace vq::test {

/** What the rival puts at the name. */
enum class RivalEntry
{
    file,  ///< a regular file holding rivalFileText
    folder ///< an empty folder
};

inline constexpr const char* rivalFileText = "the rival's\n";

/** Arms the rival for `path` (absolute, as the caller passes it or as /proc/self/fd names its folder); it strikes once.
 */
void armNameRival(const std::string& path, RivalEntry entry);

void disarmNameRival();

/** Whether the rival has put its entry down since it was armed. */
bool nameRivalStruck();

/** Arms the rival for its lifetime. */
class ScopedNameRival
{
public:
    ScopedNameRival(const std::string& path, RivalEntry entry) { armNameRival(path, entry); }
    ~ScopedNameRival() { disarmNameRival(); }
    ScopedNameRival(const ScopedNameRival&) = delete;
    ScopedNameRival& operator=(const ScopedNameRival&) = delete;
};

} // namespace vq::test
