#pragma once

#include "vq/file/PathResult.h"

#include <string>

namespace vq::file {

/**
 * Where a write to `path` lands: `path` itself when it is not a symbolic link,
 * else the path its chain of links ends at (each relative link read from the
 * folder of the link that holds it). Nothing needs to be there at the end: a
 * dangling link gives the path it names. Fails at Result::Step::resolveLink
 * with ELOOP after 40 links (a loop), or with the error of a link that cannot
 * be read. Only the last component is followed; the folders on the way are
 * left to the system. Any thread but the audio thread (it does I/O).
 */
PathResult final_target(const std::string& path);

} // namespace vq::file
