#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace vq::jp {

/**
 * Reads a file from outside the program in bounded time and memory: only a regular file (a FIFO, socket,
 * device or folder could block the reader or never end), no larger than a limit. The file is opened without
 * waiting (a FIFO put in its place after any check cannot block) and checked through the opened descriptor, so
 * what is read is what was checked.
 *
 * Threads: any but the audio thread.
 */
class RegularFile
{
public:
    enum class Status
    {
        read,       ///< the bytes are the file's
        missing,    ///< nothing has the name
        notRegular, ///< a folder, FIFO, socket or device
        tooLarge,   ///< more than the limit
        unreadable  ///< it cannot be opened or read (no permission, a symbolic-link loop, an I/O error)
    };

    /** Reads at most maxBytes of the file into `bytes` (emptied first). */
    static Status read(const juce::File& file, std::size_t maxBytes, juce::MemoryBlock& bytes);

    /** A short English description of a status, for error reports. */
    static const char* describe(Status status) noexcept;
};

} // namespace vq::jp
