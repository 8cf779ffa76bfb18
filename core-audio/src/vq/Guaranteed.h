#pragma once

#include <cassert>

/**
 * Runs `call`, a call whose bool result the caller has already made certain
 * (it sized every buffer and range the callee checks), and states that it
 * succeeded: builds with assertions (the sanitizer builds) stop at a failure,
 * other builds only run the call. For the audio path, where a failure that
 * cannot happen must not become a branch of its own.
 */
#define VQ_GUARANTEED(call)                                                                                            \
    do                                                                                                                 \
    {                                                                                                                  \
        [[maybe_unused]] const bool vqGuaranteedResult = (call);                                                       \
        assert(vqGuaranteedResult&& #call);                                                                            \
    } while (false)
