// The calls behind NameRival.h. Only atomics and fixed buffers on their path: they may run on any thread and
// inside sanitizer interceptors.
#include "support/plugin/NameRival.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// State shared between the arming thread and any renaming thread: armed allows one strike, struck
// reports that it happened, entry and path say what goes where.
struct Rival
{
    std::atomic<bool> armed{false};
    std::atomic<bool> struck{false};
    vq::test::RivalEntry entry = vq::test::RivalEntry::file;
    char path[PATH_MAX] = {};
};

Rival rival;

template <typename Function>
Function next(const char* name)
{
    // Finds the next definition of the symbol after this object (RTLD_NEXT); with none there is
    // nothing to forward to, so the process aborts.
    auto* function = reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
    if (function == nullptr)
        std::abort();
    return function;
}

/** The new name `name` relative to `folder` (or the working folder) as an absolute path; false when too long. */
bool absolute(int folder, const char* name, char* path)
{
    // snprintf returns the length it wanted, so a result of PATH_MAX or more means the path was
    // cut short.
    if (name[0] == '/')
        return std::snprintf(path, PATH_MAX, "%s", name) < PATH_MAX;
    char base[PATH_MAX];
    if (folder == AT_FDCWD)
    {
        if (::getcwd(base, sizeof base) == nullptr)
            return false;
    }
    else
    {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", folder);
        // readlink writes no terminator, hence the room left for one. Example: folder resolving to
        // "/tmp/a" and name "b" give "/tmp/a/b".
        const ssize_t length = ::readlink(link, base, sizeof base - 1);
        if (length < 0)
            return false;
        base[length] = '\0';
    }
    return std::snprintf(path, PATH_MAX, "%s/%s", base, name) < PATH_MAX;
}

/** Puts the rival's entry at the new name when it is the armed one, once. */
void strikeIfArmed(int folder, const char* name)
{
    if (name == nullptr || !rival.armed.load(std::memory_order_acquire))
        return;
    // The caller's rename must see errno as if nothing ran before it, whatever mkdir, open or
    // write set.
    const int saved = errno;
    char path[PATH_MAX];
    // Names are matched as text, without resolving links. The exchange lets only one of two racing
    // renames of the armed name strike.
    if (absolute(folder, name, path) && std::strcmp(path, rival.path) == 0 &&
        rival.armed.exchange(false, std::memory_order_acq_rel))
    {
        if (rival.entry == vq::test::RivalEntry::folder)
            ::mkdir(path, 0755);
        else
        {
            // O_EXCL leaves any entry already at the name untouched.
            const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd >= 0)
            {
                const auto written = ::write(fd, vq::test::rivalFileText, std::strlen(vq::test::rivalFileText));
                static_cast<void>(written);
                ::close(fd);
            }
        }
        // Set even when the folder or file could not be made.
        rival.struck.store(true, std::memory_order_release);
    }
    errno = saved;
}

} // namespace

namespace vq::test {

void armNameRival(const std::string& path, RivalEntry entry)
{
    // Disarmed while path and entry are rewritten; the release store that re-arms makes them
    // visible to strikeIfArmed's acquire load.
    rival.armed.store(false, std::memory_order_release);
    std::snprintf(rival.path, sizeof rival.path, "%s", path.c_str());
    rival.entry = entry;
    rival.struck.store(false, std::memory_order_relaxed);
    rival.armed.store(true, std::memory_order_release);
}

void disarmNameRival()
{
    rival.armed.store(false, std::memory_order_release);
}

bool nameRivalStruck()
{
    return rival.struck.load(std::memory_order_acquire);
}

} // namespace vq::test

extern "C" {

int rename(const char* from, const char* to)
{
    // Looked up once, on the first call.
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    // The rival's entry goes down before the real call, so that call finds it in place.
    strikeIfArmed(AT_FDCWD, to);
    return real(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    strikeIfArmed(toFolder, to);
    return real(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    static const auto real = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    strikeIfArmed(toFolder, to);
    return real(fromFolder, from, toFolder, to, flags);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    strikeIfArmed(toFolder, to);
    return real(fromFolder, from, toFolder, to, flags);
}

} // extern "C"
