/*
 * Stores the requested width, opens the editor, paints its full bounds into an image, and tells
 * the plug-in before the editor is deleted.
 */
#include "snapshot/EditorSnapshot.h"

#include <memory>

namespace orvane3::snapshot {

juce::Image renderEditor(vq::jp::IPlugin& plugin, int width)
{
    plugin.setValue("UIWidth", width, vq::jp::IPlugin::settingsSection, false);
    const std::unique_ptr<juce::AudioProcessorEditor> editor(plugin.createEditorIfNeeded());
    // Without an editor, returns an invalid image, which the snapshot tool reports as failure.
    if (editor == nullptr)
        return {};
    auto image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    // Runs before the unique_ptr deletes the editor on return.
    plugin.editorBeingDeleted(editor.get());
    return image;
}

} // namespace orvane3::snapshot
