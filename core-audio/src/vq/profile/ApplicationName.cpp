/*
 * Keeps one name behind a mutex. Readers get a copy and writers move a new value in, both under
 * the lock.
 */
#include "vq/profile/ApplicationName.h"

#include <mutex>
#include <utility>

namespace vq::profile {

namespace {

struct GuardedName
{
    std::mutex mutex;
    std::string value = "vorquell";
};

GuardedName& guarded_name()
{
    // Built on first use, so the default is in place before any read or write.
    static GuardedName name;
    return name;
}

} // namespace

std::string application_name()
{
    GuardedName& name = guarded_name();
    const std::lock_guard<std::mutex> lock(name.mutex);
    return name.value;
}

void set_application_name(std::string name)
{
    GuardedName& guarded = guarded_name();
    const std::lock_guard<std::mutex> lock(guarded.mutex);
    guarded.value = std::move(name);
}

} // namespace vq::profile
