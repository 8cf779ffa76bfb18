#pragma once

#include "vq/file/Result.h"

#include <juce_core/juce_core.h>

namespace vq::jp {

/** Folders below the source at most (a real factory folder has one or two levels). */
inline constexpr int presetFolderCopyMaxDepth = 16;

/**
 * Copies a folder of presets (the factory presets) into another, as JUCE's
 * File::copyDirectoryTo does, but so that no file is ever left half written:
 * the destination is created when missing; every regular file directly in the
 * source (links to files followed, hidden ones too) replaces the destination's
 * file of the same name whole (vq::file::replace_file: a full disk leaves the
 * user's file as it was); then every sub-folder is copied the same way. Files
 * and folders of other names in the destination stay.
 *
 * The copy stops at the first failure and says why; what was copied before it
 * stays. A source file larger than a preset can be (SafeTreeReader::maxBytes),
 * or no regular file, is a failure; so is nesting deeper than maxDepth (a link
 * back up the source tree).
 *
 * Threads: any but the audio thread (it does I/O).
 */
vq::file::Result copyPresetFolder(const juce::File& source, const juce::File& destination);

} // namespace vq::jp
