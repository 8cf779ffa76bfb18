#pragma once

/**
 * JUCE 7 keeps the glyph layouts of the last 128 texts drawn through each of
 * Graphics' text calls (drawSingleLineText, drawMultiLineText, drawText,
 * drawFittedText), and with them the fonts and typefaces they were laid out
 * in, until the process ends; Typeface::clearTypefaceCache does not reach
 * them. evictAll pushes every entry out by drawing as many texts of its own in
 * the default typeface, so a typeface the editors no longer use is released.
 * Successive calls draw different texts, so each also pushes out the entries of
 * the call before.
 *
 * Threads: message thread (it draws).
 */
namespace vq::jp::TextLayoutCache {

/** Replaces every cached layout by one of a few characters in the current default typeface. */
void evictAll();

} // namespace vq::jp::TextLayoutCache
