#pragma once

#include <string>
#include <vector>

namespace orvane3::render {

/**
 * Names what is wrong with the output paths of a render before anything is
 * written; empty when nothing is. An output must not be the input file (by
 * name, link or symbolic link), the same file as another output, a directory,
 * or anything else that exists without being a regular file (a device, a
 * FIFO, a socket).
 */
std::string output_paths_problem(const std::string& input, const std::vector<std::string>& outputs);

} // namespace orvane3::render
