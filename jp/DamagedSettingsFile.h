#pragma once

#include <juce_core/juce_core.h>

namespace vq::jp {

/**
 * Moves a settings file the program cannot use out of its way, and keeps it for the user: it is renamed to
 * "<name>.damaged-<n>" in its folder, n the lowest number from 1 up that no file has yet, never replacing a file
 * (the rename itself refuses to), so that the next start does not meet it again and the user can still look at
 * it or repair it. One line in the error log tells where it went and why:
 *
 *     <path>: <problem>; kept as <new path>, defaults used
 *
 * or, when it cannot be moved (a folder the user may not write), that it was left in place. Returns the new
 * file, or File() when the file stayed where it was.
 *
 * Threads: any but the audio thread.
 */
juce::File setAsideDamagedSettingsFile(const juce::File& file, const juce::String& problem);

} // namespace vq::jp
