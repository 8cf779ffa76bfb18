#pragma once

namespace vq::jp::orvane3 {

/**
 * The request to rebuild the engine at once, for choices the user expects to
 * hear without waiting for the rebuild timer (crossover quality, channel mode,
 * a typed crossover).
 *
 * Implemented by OrvaneAudioProcessor; used by SettingsBox and OrvaneEditor.
 *
 * Threads: message thread.
 */
class IEngineRebuild
{
public:
    virtual ~IEngineRebuild() = default;

    /** Builds and installs an engine on the calling thread when the static settings differ from the installed one's. */
    virtual void rebuildEngineIfChanged() = 0;
};

} // namespace vq::jp::orvane3
