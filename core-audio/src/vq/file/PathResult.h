#pragma once

#include "vq/file/Result.h"

#include <string>

namespace vq::file {

/** A Result and, on success, the path the operation found or produced. */
struct PathResult
{
    Result result;
    std::string path;
};

} // namespace vq::file
