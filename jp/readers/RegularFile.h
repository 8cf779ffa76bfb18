#pragma once

#include "jp/readers/ReadResult.h"

#include <juce_core/juce_core.h>

#include <cstddef>

namespace vq::jp {

/**
 * The plug-in's own file operations on paths a user, another program or a
 * damaged disk may have put anything at: settings files and presets. JUCE's
 * File and FileInputStream open whatever the path names, so a FIFO there
 * blocks the opening thread until a writer comes, and a device may be read
 * without end. Here only regular files are read (links to them are followed),
 * they are opened without blocking and checked again once open, and no read
 * goes past the caller's limit.
 *
 * Threads: any but the audio thread (they do I/O).
 */
class RegularFile
{
public:
    /**
     * The bytes of the regular file at the path, when there is one of at most maxBytes. Otherwise the problem:
     * Check::missing when nothing is at the path (a dangling link is not missing: it is unreadable); Check::file
     * for "not a regular file" (a folder, FIFO, socket or device, or a link to one) and "unreadable" (a link loop,
     * no permission, an I/O error); Check::size for a regular file larger than the limit.
     */
    static ReadResult<juce::MemoryBlock> read(const juce::File& file, std::size_t maxBytes);

    /** Whether anything (even a dangling link) is at the path. */
    static bool exists(const juce::File& file);
};

} // namespace vq::jp
