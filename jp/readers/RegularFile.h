#pragma once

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
    /** What a read found at the path. */
    enum class Status
    {
        read,       ///< a regular file of at most the limit: its bytes are in Contents::bytes
        missing,    ///< nothing at the path (a dangling link is not missing: it is unreadable)
        notRegular, ///< a folder, FIFO, socket or device, or a link to one
        tooLarge,   ///< a regular file larger than the limit
        unreadable  ///< a link loop, no permission, an I/O error
    };

    struct Contents
    {
        Status status = Status::missing;
        juce::MemoryBlock bytes;
    };

    /** The bytes of the regular file at the path, when there is one of at most maxBytes. */
    static Contents read(const juce::File& file, std::size_t maxBytes);

    /** A few words for the status, for reports ("not a regular file"). */
    static juce::String describe(Status status);

    /** Whether anything (even a dangling link) is at the path. */
    static bool exists(const juce::File& file);
};

} // namespace vq::jp
