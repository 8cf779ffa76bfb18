#pragma once

#include <string>

namespace vq::jp {

/**
 * The file the running code was loaded from: the plug-in's shared object
 * inside its bundle when a host loaded it, the program file when it runs as a
 * program (the Standalone, a test). Found through the dynamic loader from an
 * address inside this code, so it names the binary that holds this very file,
 * whatever program loaded it and whatever its working folder. A program's
 * own entry in the loader's list has no name (the loader would report its
 * argv[0], which may be a bare name found on PATH): for it the kernel's link
 * to the program file is read instead.
 *
 * Needs only the C++ library and the dynamic loader, so a small test library
 * can hold it too.
 *
 * Threads: any.
 */
class LoadedBinary
{
public:
    /** Absolute path with every link resolved; empty when it cannot be told. */
    static std::string path();
};

} // namespace vq::jp
