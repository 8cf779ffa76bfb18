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

    /**
     * Writes the bytes to a new file beside the target and renames it over the
     * target, so the target holds either its old or its new bytes, never part
     * of either; creates the folder when it is missing. False when anything
     * fails (the target is then unchanged).
     */
    static bool replaceWith(const juce::File& target, const void* data, std::size_t size);

    /**
     * Renames whatever is at `from` (the entry itself, not what a link points
     * to) to `to`, unless something is at `to` already. Never replaces anything.
     */
    static bool renameWithoutReplacing(const juce::File& from, const juce::File& to);

    /**
     * Moves whatever is at the path aside to the first free name of the form
     * <path>.<tag>-1, <path>.<tag>-2, …; the moved name, or a null File when it
     * could not be moved.
     */
    static juce::File moveAside(const juce::File& file, const juce::String& tag);

    /** Whether anything (even a dangling link) is at the path. */
    static bool exists(const juce::File& file);
};

} // namespace vq::jp
