#pragma once

#include <juce_core/juce_core.h>

namespace vq::jp {

/**
 * Moves a settings file the program cannot use out of its way, and keeps it for the user (and for a later
 * version that can read it): the entry at the path (a link stays a link) is renamed to "<name>.damaged-<n>" in
 * its folder, never replacing anything, with n one more than the highest in use (vq::file::set_aside: the
 * numbers never run out, and only the newest 1000 copies are kept), so that the next start does not meet it
 * again and the user can still look at it or repair it. One line in the error log tells where it went and why:
 *
 *     Settings file <path> could not be read (<problem>): kept as <new path>; the defaults are used.
 *
 * or, when it cannot be moved (a folder the user may not write), that it was left as it is and why not.
 * Returns the new file, or File() when nothing was moved. When nothing is at the path any more (another
 * instance moved it first, and said so), it returns File() without a line.
 *
 * Threads: any but the audio thread.
 */
juce::File setAsideDamagedSettingsFile(const juce::File& file, const juce::String& problem);

} // namespace vq::jp
