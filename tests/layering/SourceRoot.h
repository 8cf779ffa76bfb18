#pragma once

#include <filesystem>

namespace vq::test {

/** The repository the layering tests read: the build's source tree, or the one given with --source-root=DIR. */
const std::filesystem::path& sourceRoot();

} // namespace vq::test
