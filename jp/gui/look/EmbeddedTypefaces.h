#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vq::jp {

/**
 * The typefaces compiled into the plug-in, decoded from the embedded font data
 * once for as long as anybody holds the set. Held through
 * juce::SharedResourcePointer<EmbeddedTypefaces> by every look and feel of the
 * framework, so the process decodes the fonts once however many editors are
 * open, and releases them with the last holder.
 *
 * Only one typeface is embedded: the user interface's default sans-serif face.
 * A font that names any other typeface is left to the system's font lookup;
 * the framework's own fonts name none and so render with this one.
 *
 * Threads: message thread (created and released with the look and feel).
 */
struct EmbeddedTypefaces
{
    EmbeddedTypefaces();

    /** DejaVu Sans Bold (free licence, resources/fonts/): the default typeface of every font that names none. */
    const juce::Typeface::Ptr sansSerifBold;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EmbeddedTypefaces)
};

} // namespace vq::jp
