/*
 * Both ends of a scope only touch the thread's session slot, which sets it up, and toggle open.
 */
#include "vq/profile/ProfileScope.h"

#include "vq/profile/CurrentSession.h"

namespace vq::profile {

ProfileScope::ProfileScope(const char* stageName) : name(stageName)
{
    current_session();
    open = true;
}

ProfileScope::~ProfileScope()
{
    if (open)
    {
        current_session();
        open = false;
    }
}

} // namespace vq::profile
