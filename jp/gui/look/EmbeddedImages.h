#pragma once

#include <juce_graphics/juce_graphics.h>

/**
 * The images compiled into the plug-in, each decoded at its own pixel size. The
 * data are vector drawings (the SVG files of resources/images) rendered into ARGB images
 * on first use and kept in juce::ImageCache, so reopening an editor within the
 * cache's lifetime reuses them. An image whose data cannot be decoded comes
 * back empty (null) and draws nothing.
 *
 * Threads: message thread.
 */
namespace vq::jp::EmbeddedImages {

/** The word mark at the top left of every editor, 844 × 128, drawn 32 high. */
juce::Image logoImage();
/** The soft-bypass button while bypass is off, 62 × 66. */
juce::Image bypassOffImage();
/** The soft-bypass button while bypass is on (and while pressed), 62 × 66. */
juce::Image bypassOnImage();
/** Band-link buttons, unlinked, 100 × 105. */
juce::Image linkOffImage();
/** Band-link buttons, linked, 100 × 105. */
juce::Image linkOnImage();
/** The menu bar's undo button, 59 × 27. */
juce::Image undoImage();
/** The menu bar's redo button, 59 × 27. */
juce::Image redoImage();
/** The menu bar's "Update available" notice, 20 × 20. */
juce::Image updateImage();

} // namespace vq::jp::EmbeddedImages
