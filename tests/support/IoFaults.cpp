// The library behind IoFaults.h: it defines the file calls a fault can hit and forwards them to the C library.
// Only atomics and fixed buffers here: the calls may come from any thread, from inside sanitizer interceptors and
// before static constructors have run, so nothing allocates or locks on their path.
#include "support/IoFaults.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

using vq::test::IoCall;

// The single fault state read by every interposed call. `on` gates the rest: arm() clears it first
// and sets it last with release ordering, so a call that sees it on (acquire) also sees the other
// fields as stored.
struct Armed
{
    std::atomic<bool> on{false};
    // The IoCall is stored as an int so it can be atomic, and armedFor compares it directly.
    std::atomic<int> call{0};
    std::atomic<int> error{0};
    /** write: bytes still allowed; other calls: calls still allowed. */
    std::atomic<std::uint64_t> budget{0};
    // Write only: when non-zero, long writes are shortened to this many bytes and nothing fails.
    std::atomic<std::uint64_t> chunk{0};
    /** Failures still to come; with `limited` off, no end. */
    std::atomic<std::uint64_t> failures{0};
    std::atomic<bool> limited{false};
    // Calls failed or cut short since arming; ioFaultHits returns this.
    std::atomic<std::uint64_t> hits{0};
    // The armed folder, resolved, with trailing slashes removed; plain memory read without
    // synchronisation.
    char under[PATH_MAX] = {};
    std::size_t underLength = 0;
};

Armed armed;

// Looks up the next definition of `name` after this library and caches it. Threads that race here
// all store the same pointer. Without it there is no real call to forward to, hence the abort.
template <typename Function>
Function next(const char* name, std::atomic<Function>& cache)
{
    Function function = cache.load(std::memory_order_acquire);
    if (function == nullptr)
    {
        function = reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
        if (function == nullptr)
            std::abort();
        cache.store(function, std::memory_order_release);
    }
    return function;
}

// Declares a static cache for one interposed function and the pointer real_<name> used to forward
// to it.
#define VQ_NEXT(name, type)                                                                                            \
    static std::atomic<type> cache_##name{nullptr};                                                                    \
    const type real_##name = next<type>(#name, cache_##name)

bool armedFor(IoCall call)
{
    return armed.on.load(std::memory_order_acquire) && armed.call.load(std::memory_order_relaxed) == int(call);
}

// The match is a prefix that ends on a path component: with "/tmp/a" armed, "/tmp/a" and
// "/tmp/a/x" match but "/tmp/ab" does not.
bool isUnder(const char* path)
{
    const std::size_t length = armed.underLength;
    return std::strncmp(path, armed.under, length) == 0 && (path[length] == '\0' || path[length] == '/');
}

/** The path of the open descriptor, as the kernel names it; false when it has none. */
bool pathOf(int fd, char* path)
{
    // readlink does not terminate its output, hence the limit of PATH_MAX - 1 and the terminator
    // added below.
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, path, PATH_MAX - 1);
    if (length < 0)
        return false;
    path[length] = '\0';
    return true;
}

bool descriptorIsUnder(int fd)
{
    // errno is saved because a failing readlink would change it before the real call runs.
    const int saved = errno;
    char path[PATH_MAX];
    const bool under = pathOf(fd, path) && isUnder(path);
    errno = saved;
    return under;
}

/** `name` relative to the folder descriptor `folder` (or the working folder), as an absolute path. */
bool pathIsUnder(int folder, const char* name)
{
    if (name == nullptr)
        return false;
    if (name[0] == '/')
        return isUnder(name);
    const int saved = errno;
    char path[PATH_MAX];
    // A relative name is joined to the working folder or to the folder descriptor's path; "." and
    // ".." are not resolved.
    bool found = folder == AT_FDCWD ? ::getcwd(path, sizeof path) != nullptr : pathOf(folder, path);
    if (found)
    {
        const std::size_t length = std::strlen(path);
        // snprintf returns the length it needed; a result that does not fit means the path was
        // cut, so it counts as not under the folder.
        found = std::snprintf(path + length, sizeof path - length, "/%s", name) < int(sizeof path - length);
    }
    errno = saved;
    return found && isUnder(path);
}

/** Takes one from `counter` unless it is 0; true when it was not. */
bool takeOne(std::atomic<std::uint64_t>& counter)
{
    // On failure compare_exchange_weak reloads `left`, so racing callers each take a different
    // unit and the counter never goes below zero.
    std::uint64_t left = counter.load(std::memory_order_relaxed);
    while (left > 0 && !counter.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
    {}
    return left > 0;
}

/** Whether a failure is due now, counting it when it is. */
bool failureDue()
{
    // Unlimited: every call past the budget fails. Limited: failures come only while some remain.
    // With times 2, the third call past the budget goes through.
    if (armed.limited.load(std::memory_order_relaxed) && !takeOne(armed.failures))
        return false;
    armed.hits.fetch_add(1, std::memory_order_relaxed);
    return true;
}

/** Takes one call from the budget; true when this call must fail. */
bool callFails()
{
    // With after 3, calls one to three take from the budget and succeed; the fourth finds it empty
    // and fails if a failure is due.
    return !takeOne(armed.budget) && failureDue();
}

int fail()
{
    // Returns -1 with the armed errno, the way the real calls report errors.
    errno = armed.error.load(std::memory_order_relaxed);
    return -1;
}

void arm(IoCall call, int error, std::uint64_t after, std::size_t chunk, std::uint64_t times, const char* under)
{
    armed.on.store(false, std::memory_order_release);
    // The folder as the kernel names open files: links resolved. A folder that does not exist is taken as given.
    char resolved[PATH_MAX];
    // Resolved so the prefix compares equal to names from /proc/self/fd.
    const char* folder = ::realpath(under, resolved) != nullptr ? resolved : under;
    std::snprintf(armed.under, sizeof armed.under, "%s", folder);
    armed.underLength = std::strlen(armed.under);
    // "/tmp/a/" is stored as "/tmp/a", while "/" keeps its single slash.
    while (armed.underLength > 1 && armed.under[armed.underLength - 1] == '/')
        armed.under[--armed.underLength] = '\0';
    armed.call.store(int(call), std::memory_order_relaxed);
    armed.error.store(error, std::memory_order_relaxed);
    armed.budget.store(after, std::memory_order_relaxed);
    armed.chunk.store(chunk, std::memory_order_relaxed);
    armed.failures.store(times, std::memory_order_relaxed);
    // times 0 means failures never run out.
    armed.limited.store(times > 0, std::memory_order_relaxed);
    armed.hits.store(0, std::memory_order_relaxed);
    armed.on.store(true, std::memory_order_release);
}

/** "VQ_IO_FAULT=<call>:<errno>:<after>:<chunk>:<times>:<folder>", for a program the library is preloaded into. */
__attribute__((constructor)) void armFromEnvironment()
{
    // Runs when the library loads, before main, so a preloaded program is armed without any change
    // to its code.
    const char* text = std::getenv("VQ_IO_FAULT");
    if (text == nullptr)
        return;
    unsigned long long values[5] = {};
    const char* field = text;
    for (unsigned long long& value : values)
    {
        char* end = nullptr;
        value = std::strtoull(field, &end, 10);
        // Each of the five numbers must end at a colon; everything after the fifth colon is the
        // folder.
        if (end == field || *end != ':')
            std::abort(); // a malformed fault would silently test nothing
        field = end + 1;
    }
    arm(IoCall(values[0]), int(values[1]), values[2], std::size_t(values[3]), values[4], field);
}

} // namespace

namespace vq::test {

void armIoFault(const IoFault& fault)
{
    arm(fault.call, fault.error, fault.after, fault.chunk, fault.times, fault.under.c_str());
}

void disarmIoFault()
{
    armed.on.store(false, std::memory_order_release);
}

std::uint64_t ioFaultHits()
{
    return armed.hits.load(std::memory_order_relaxed);
}

std::string ioFaultEnvironment(const IoFault& fault)
{
    // Builds the same decimal, colon-separated format that armFromEnvironment parses, with the
    // folder last.
    return "VQ_IO_FAULT=" + std::to_string(int(fault.call)) + ":" + std::to_string(fault.error) + ":" +
           std::to_string(fault.after) + ":" + std::to_string(fault.chunk) + ":" + std::to_string(fault.times) + ":" +
           fault.under;
}

std::string ioFaultLibrary()
{
    Dl_info info{};
    // dladdr on a function of this library names the shared object it was loaded from; an empty
    // string comes back when that fails.
    if (::dladdr(reinterpret_cast<void*>(&armIoFault), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
}

} // namespace vq::test

extern "C" {

ssize_t write(int fd, const void* data, size_t count)
{
    using Write = ssize_t (*)(int, const void*, size_t);
    VQ_NEXT(write, Write);
    // Empty writes, and writes to files outside the folder, go straight through and are not
    // counted.
    if (!armedFor(IoCall::write) || count == 0 || !descriptorIsUnder(fd))
        return real_write(fd, data, count);

    // Chunk mode never fails. With chunk 100 and count 250, 100 bytes are written and one hit is
    // counted, and the caller must write the rest.
    if (const std::uint64_t chunk = armed.chunk.load(std::memory_order_relaxed); chunk > 0)
    {
        if (count > chunk)
        {
            armed.hits.fetch_add(1, std::memory_order_relaxed);
            count = chunk;
        }
        return real_write(fd, data, count);
    }
    // Take what fits from the bytes still allowed; give back what the real write did not use.
    std::uint64_t left = armed.budget.load(std::memory_order_relaxed);
    std::uint64_t take = 0;
    // Atomically takes the smaller of the bytes left and count. With a budget of 1000, 900 bytes
    // already written and count 300, take is 100 and the budget becomes 0.
    do
        take = left < count ? left : count;
    while (!armed.budget.compare_exchange_weak(left, left - take, std::memory_order_relaxed));
    // A budget of zero means the disk is full: the write fails if a failure is due, and once the
    // failures are used up it goes through whole.
    if (take == 0)
        return failureDue() ? fail() : real_write(fd, data, count);
    const ssize_t written = real_write(fd, data, take);
    // A write of -1 uses nothing. Bytes not written go back to the budget, so the full-disk offset
    // stays where `after` put it.
    const std::uint64_t used = written > 0 ? std::uint64_t(written) : 0;
    if (used < take)
        armed.budget.fetch_add(take - used, std::memory_order_relaxed);
    // The caller sees a short write, and its next write finds the budget empty.
    if (take < count)
        armed.hits.fetch_add(1, std::memory_order_relaxed); // cut short
    return written;
}

int fsync(int fd)
{
    using Sync = int (*)(int);
    VQ_NEXT(fsync, Sync);
    if (armedFor(IoCall::fsync) && descriptorIsUnder(fd) && callFails())
        return fail();
    return real_fsync(fd);
}

int fdatasync(int fd)
{
    using Sync = int (*)(int);
    VQ_NEXT(fdatasync, Sync);
    // fdatasync is armed through IoCall::fsync, together with fsync.
    if (armedFor(IoCall::fsync) && descriptorIsUnder(fd) && callFails())
        return fail();
    return real_fdatasync(fd);
}

int close(int fd)
{
    using Close = int (*)(int);
    VQ_NEXT(close, Close);
    if (armedFor(IoCall::close) && descriptorIsUnder(fd) && callFails())
    {
        // The descriptor is closed before the error is reported, as Linux does for close errors.
        real_close(fd);
        return fail();
    }
    return real_close(fd);
}

int rename(const char* from, const char* to)
{
    using Rename = int (*)(const char*, const char*);
    VQ_NEXT(rename, Rename);
    // Only the destination path is matched, so renaming a file into the folder from outside can
    // fail.
    if (armedFor(IoCall::rename) && pathIsUnder(AT_FDCWD, to) && callFails())
        return fail();
    return real_rename(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    using RenameAt = int (*)(int, const char*, int, const char*);
    VQ_NEXT(renameat, RenameAt);
    if (armedFor(IoCall::rename) && pathIsUnder(toFolder, to) && callFails())
        return fail();
    return real_renameat(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    using RenameAt2 = int (*)(int, const char*, int, const char*, unsigned int);
    VQ_NEXT(renameat2, RenameAt2);
    // RENAME_NOREPLACE is armed as its own call, so a test can fail only that form.
    const IoCall call = (flags & RENAME_NOREPLACE) != 0 ? IoCall::renameNoReplace : IoCall::rename;
    if (armedFor(call) && pathIsUnder(toFolder, to) && callFails())
        return fail();
    return real_renameat2(fromFolder, from, toFolder, to, flags);
}

// The open family: the mode argument is there only with O_CREAT or O_TMPFILE.
#define VQ_OPEN_MODE(flags, last)                                                                                      \
    mode_t mode = 0;                                                                                                   \
    if (((flags) & (O_CREAT | O_TMPFILE)) != 0)                                                                        \
    {                                                                                                                  \
        va_list arguments;                                                                                             \
        va_start(arguments, last);                                                                                     \
        mode = static_cast<mode_t>(va_arg(arguments, unsigned int));                                                   \
        va_end(arguments);                                                                                             \
    }

int open(const char* path, int flags, ...)
{
    using Open = int (*)(const char*, int, ...);
    VQ_NEXT(open, Open);
    // The variadic mode is read only when the flags say one was passed; otherwise mode stays 0.
    VQ_OPEN_MODE(flags, flags)
    if ((flags & O_CREAT) != 0 && armedFor(IoCall::createFile) && pathIsUnder(AT_FDCWD, path) && callFails())
        return fail();
    // Mode is always forwarded; the real open ignores it without O_CREAT or O_TMPFILE.
    return real_open(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    using Open = int (*)(const char*, int, ...);
    VQ_NEXT(open64, Open);
    VQ_OPEN_MODE(flags, flags)
    if ((flags & O_CREAT) != 0 && armedFor(IoCall::createFile) && pathIsUnder(AT_FDCWD, path) && callFails())
        return fail();
    return real_open64(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...)
{
    using OpenAt = int (*)(int, const char*, int, ...);
    VQ_NEXT(openat, OpenAt);
    VQ_OPEN_MODE(flags, flags)
    if ((flags & O_CREAT) != 0 && armedFor(IoCall::createFile) && pathIsUnder(folder, path) && callFails())
        return fail();
    return real_openat(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...)
{
    using OpenAt = int (*)(int, const char*, int, ...);
    VQ_NEXT(openat64, OpenAt);
    VQ_OPEN_MODE(flags, flags)
    if ((flags & O_CREAT) != 0 && armedFor(IoCall::createFile) && pathIsUnder(folder, path) && callFails())
        return fail();
    return real_openat64(folder, path, flags, mode);
}

} // extern "C"
