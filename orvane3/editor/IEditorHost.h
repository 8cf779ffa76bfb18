#pragma once

#include "jp/plugin/IPlugin.h"
#include "orvane3/state/IBandLinks.h"
#include "orvane3/editor/IChannelLayout.h"
#include "orvane3/state/IDataState.h"
#include "orvane3/editor/IEngineRebuild.h"
#include "orvane3/editor/IMeterSource.h"
#include "orvane3/state/SavedOfflineRenderChoice.h"

namespace vq::jp::orvane3 {

/**
 * Everything the product's editor is given by its processor: the framework
 * processor (parameters, undo, presets, settings), the "Data" state, the meter
 * hand-over, engine rebuilds, the channel layout, band linking and the
 * settings panel's saved offline-render choice. OrvaneEditor hands each of its
 * panels only the parts that panel uses.
 *
 * Implemented by OrvaneAudioProcessor, which outlives every editor.
 *
 * Threads: message thread (see each part).
 */
class IEditorHost : public IDataState, public IMeterSource, public IEngineRebuild, public IChannelLayout
{
public:
    virtual IPlugin& getPlugin() noexcept = 0;
    virtual IBandLinks& getBandLinks() noexcept = 0;
    virtual SavedOfflineRenderChoice& getSavedOfflineRenderChoice() noexcept = 0;
};

} // namespace vq::jp::orvane3
