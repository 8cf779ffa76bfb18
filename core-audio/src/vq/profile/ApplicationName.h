#pragma once

#include <string>

namespace vq::profile {

/**
 * The process-wide application name that every profiling session copies when
 * it is created. It starts as "vorquell"; the plug-in replaces it while it is
 * constructed. Reading and replacing are safe from any threads at once (a
 * short lock, taken only off the audio thread: sessions are created with
 * engines, never per block).
 */
std::string application_name();

/** Replaces the application name for every session created from now on. */
void set_application_name(std::string name);

} // namespace vq::profile
