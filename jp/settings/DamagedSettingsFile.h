#pragma once

#include <juce_core/juce_core.h>

namespace vq::jp {

/**
 * Moves a settings file the program cannot use out of its way, and keeps it for the user (and for a later
 * version that can read it): it is renamed to "<name>.damaged-<n>" in its folder, n the lowest number from 1 up
 * that nothing has yet, never replacing anything (RegularFile::moveAside), so that the next start does not meet
 * it again and the user can still look at it or repair it. One line in the error log tells where it went and
 * why:
 *
 *     Settings file <path> could not be read (<problem>): kept as <new path>; the defaults are used.
 *
 * or, when it cannot be moved (a folder the user may not write, every name taken), that it was left as it is.
 * Returns the new file, or File() when nothing was moved. When nothing is at the path any more (another
 * instance moved it first, and said so), it returns File() without a line.
 *
 * Threads: any but the audio thread.
 */
juce::File setAsideDamagedSettingsFile(const juce::File& file, const juce::String& problem);

} // namespace vq::jp
