#pragma once

namespace vq::profile {

/**
 * Marks one named stage of the engine's block processing for its scope. It
 * makes sure the thread's session slot exists and records nothing. The name
 * must outlive the scope (the engine passes string literals); holding a
 * pointer keeps the audio thread free of allocations.
 */
class ProfileScope
{
public:
    explicit ProfileScope(const char* stageName);
    ~ProfileScope();

    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

    const char* stage_name() const { return name; }

private:
    const char* name;
    bool open = false;
};

} // namespace vq::profile
