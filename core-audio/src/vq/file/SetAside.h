#pragma once

#include "vq/file/PathResult.h"

#include <string>

namespace vq::file {

/**
 * Moves the entry at `path` (the entry itself: a link stays a link) aside to
 * "<path>.<tag>-<N>" without ever replacing anything (rename_without_replacing),
 * and gives that path.
 *
 * Numbering: N is one more than the highest number in use for this path and
 * tag, so names are never reused and a report that named one stays true; gaps
 * are not filled. Only plain decimal numbers of at most 18 digits without a
 * leading zero count as in use ("x.damaged-07" and "x.damaged-1a" are someone
 * else's). Should the highest reach 999999999999999999, the lowest free number
 * is taken instead, so the numbers never run out. When another process takes
 * the chosen name first, the folder is read again and the next one is tried.
 *
 * Bound: at most 1000 entries of this path and tag are kept. After a move that
 * makes more, the lowest numbers (the oldest) are removed until 1000 are left;
 * an entry that cannot be removed (a folder) is skipped and still counts.
 *
 * Fails with the Result of the step that failed (Result::Step::listFolder,
 * rename or remove) and an empty path. Any thread but the audio thread.
 */
PathResult set_aside(const std::string& path, const std::string& tag = "damaged");

} // namespace vq::file
