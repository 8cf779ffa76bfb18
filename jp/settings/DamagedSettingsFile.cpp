#include "jp/settings/DamagedSettingsFile.h"

#include "jp/readers/RegularFile.h"
#include "vq/ErrorLog.h"

namespace vq::jp {

juce::File setAsideDamagedSettingsFile(const juce::File& file, const juce::String& problem)
{
    const auto what = "Settings file " + file.getFullPathName() + " could not be read (" + problem + ")";
    const auto kept = RegularFile::moveAside(file, "damaged");
    if (kept != juce::File())
        report_problem((what + ": kept as " + kept.getFullPathName() + "; the defaults are used.").toStdString());
    else if (RegularFile::exists(file))
        report_problem((what + " nor renamed: it is left as it is; the defaults are used.").toStdString());
    return kept;
}

} // namespace vq::jp
