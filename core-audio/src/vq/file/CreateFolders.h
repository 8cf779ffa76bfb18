#pragma once

#include "vq/file/Result.h"

#include <string>

namespace vq::file {

/**
 * Creates the folder and any missing folder above it, each with mode 0755
 * under the umask; succeeds when they exist already (links to folders count).
 * Fails at Result::Step::createFolder on the first folder that cannot be made,
 * with ENOTDIR when something other than a folder is in the way. Any thread
 * but the audio thread (it does I/O).
 */
Result create_folders(const std::string& folder);

} // namespace vq::file
