#pragma once

#include "vq/profile/Session.h"

#include <memory>

namespace vq::profile {

/**
 * The calling thread's current session: empty until something installs one.
 * The slot is set up on the first access on each thread and releases its
 * reference when the thread ends.
 */
std::shared_ptr<Session>& current_session();

} // namespace vq::profile
