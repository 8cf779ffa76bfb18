#pragma once

// Makes chosen file-system calls fail, as a full disk, a failing drive or a network file system would, so that tests
// can show what a writer leaves behind when that happens.
//
// How it works: IoFaults.cpp is built as the shared library orvane3_io_faults, which defines write(), fsync(),
// fdatasync(), close(), rename(), renameat(), renameat2() and the open() family itself. The dynamic linker binds
// every call of those names to the first library that defines them, so the library only has to come before the C
// library: it forwards to the C library's functions (dlsym RTLD_NEXT) unless a fault is armed and the call is about
// a file under the armed folder. Calls the C library makes internally (stdio's buffered writes, for one) bypass it.
//
// In-process (a unit test, JUCE's FileOutputStream or our own code): link the test executable to orvane3_io_faults
// (tests/CMakeLists.txt), then arm a fault around the code under test:
//     const vq::test::ScopedIoFault fault({vq::test::IoCall::write, ENOSPC, 1000, folder});
// Forked children (EXPECT_EXIT, fork) inherit what is armed.
//
// In another program (a Standalone at quit, a host, a tool): start it with the library preloaded and the fault in
// its environment; the library arms it when it loads:
//     LD_PRELOAD=<ioFaultLibrary()>  <ioFaultEnvironment(fault)>  program ...
// The library is built without sanitizers so that it loads into any program. A program built with AddressSanitizer
// wants its runtime first: LD_PRELOAD="<libasan.so> <library>", or ASAN_OPTIONS=verify_asan_link_order=0. Under a
// sanitizer in-process nothing is needed: the sanitizer's own interceptors run first and call through to this
// library.
//
// Arm and disarm only while no other thread of the process writes files: the armed folder is read without a lock.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vq::test {

/** The calls a fault can hit. */
enum class IoCall
{
    write,           ///< write()
    fsync,           ///< fsync() and fdatasync()
    close,           ///< close(): the descriptor is closed, then the error is returned (as Linux does)
    rename,          ///< rename(), renameat(), and renameat2() without RENAME_NOREPLACE: the rename is not done
    renameNoReplace, ///< renameat2() with RENAME_NOREPLACE (EINVAL here stands for a file system without it)
    createFile       ///< open(), open64(), openat(), openat64() with O_CREAT: nothing is created
};

/** One armed fault. */
struct IoFault
{
    IoCall call = IoCall::write;
    /** The errno the failing call sets. */
    int error = ENOSPC;
    /**
     * write: the bytes written (over all writes to files under `under` since arming) before the first failure,
     * that is the offset at which the disk is full; the write that crosses it is cut short there, as a full disk
     * does, and every later one fails. The other calls: how many matching calls succeed before every later one fails.
     */
    std::uint64_t after = 0;
    /** Only calls about files in this folder or below (as /proc/self/fd names them, so after realpath). */
    std::string under;
    /** write only: when non-zero nothing fails, but every write writes at most this many bytes (short writes). */
    std::size_t chunk = 0;
    /** How many calls fail before calls go through again (another process that took a name, say); 0: all. */
    std::uint64_t times = 0;
};

/** Arms `fault`, replacing any armed one; the count of hits starts again. */
void armIoFault(const IoFault& fault);

/** Lets every call through again. */
void disarmIoFault();

/** The calls failed or cut short since the fault was armed. */
std::uint64_t ioFaultHits();

/** The environment entry ("VQ_IO_FAULT=...") that arms `fault` in a program the library is preloaded into. */
std::string ioFaultEnvironment(const IoFault& fault);

/** The path of the library, for LD_PRELOAD. */
std::string ioFaultLibrary();

/** Arms a fault for its lifetime. */
class ScopedIoFault
{
public:
    explicit ScopedIoFault(const IoFault& fault) { armIoFault(fault); }
    ~ScopedIoFault() { disarmIoFault(); }
    ScopedIoFault(const ScopedIoFault&) = delete;
    ScopedIoFault& operator=(const ScopedIoFault&) = delete;
};

} // namespace vq::test
