/*
 * Sets a damaged settings file aside through vq::file::set_aside and logs one line about the
 * outcome, after which the caller uses the defaults.
 */
#include "jp/settings/DamagedSettingsFile.h"

#include "jp/readers/RegularFile.h"
#include "vq/ErrorLog.h"
#include "vq/file/SetAside.h"

namespace vq::jp {

juce::File setAsideDamagedSettingsFile(const juce::File& file, const juce::String& problem)
{
    const auto what = "Settings file " + file.getFullPathName() + " could not be read (" + problem + ")";
    const auto kept = vq::file::set_aside(file.getFullPathName().toStdString());
    if (kept.result)
    {
        const auto keptFile = juce::File(juce::String::fromUTF8(kept.path.c_str()));
        report_problem((what + ": kept as " + keptFile.getFullPathName() + "; the defaults are used.").toStdString());
        return keptFile;
    }
    // If set_aside failed and nothing is left at the path, the file is already gone, so no line is
    // logged; only a file still present is reported as left in place.
    if (RegularFile::exists(file))
        report_problem((what + " nor renamed (" + juce::String::fromUTF8(kept.result.message().c_str()) +
                        "): it is left as it is; the defaults are used.")
                           .toStdString());
    return {};
}

} // namespace vq::jp
