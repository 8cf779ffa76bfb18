#include "jp/settings/SettingsFile.h"

#include "jp/readers/RegularFile.h"
#include "jp/readers/Utf8.h"
#include "jp/settings/DamagedSettingsFile.h"
#include "jp/settings/FolderLock.h"
#include "jp/settings/SettingsXml.h"
#include "vq/ErrorLog.h"
#include "vq/file/CreateFolders.h"
#include "vq/file/ReplaceFile.h"

#include <cstring>

namespace vq::jp {
namespace {

const char* const stuck = "it could not be read nor moved aside, and is left as it is";

/** The bytes the text holds: JUCE counts them by the characters it decodes, which may stop short of them. */
std::size_t rawSize(const juce::String& text)
{
    return std::strlen(text.toRawUTF8());
}

bool isValidText(const juce::String& text)
{
    return isValidUtf8(text.toRawUTF8(), rawSize(text));
}

int indexOf(const juce::StringPairArray& values, const juce::String& key)
{
    return values.getAllKeys().indexOf(key, false);
}

/** Byte for byte: juce::String compares characters, which two texts of different bytes may share. */
bool sameBytes(const juce::String& a, const juce::String& b)
{
    return rawSize(a) == rawSize(b) && std::memcmp(a.toRawUTF8(), b.toRawUTF8(), rawSize(a)) == 0;
}

bool sameValues(const juce::StringPairArray& a, const juce::StringPairArray& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
    {
        const auto index = indexOf(b, a.getAllKeys()[i]);
        if (index < 0 || !sameBytes(a.getAllValues()[i], b.getAllValues()[index]))
            return false;
    }
    return true;
}

} // namespace

SettingsFile::SettingsFile(juce::File settingsFile) : juce::PropertySet(false), file(std::move(settingsFile))
{
    reload();
}

SettingsFile::~SettingsFile()
{
    const juce::ScopedLock lock(getLock());
    if (!changes().empty())
        save();
}

bool SettingsFile::canStore(const juce::String& key, const juce::String& value)
{
    if (key.isEmpty() || !isValidText(key) || !isValidText(value))
        return false;
    // The definition of storable: the text written for it alone reads back as exactly this key and value.
    juce::StringPairArray alone(false);
    alone.set(key, value);
    const auto text = SettingsXml::write(alone);
    if (static_cast<std::size_t>(text.getNumBytesAsUTF8()) > maxValueBytes)
        return false;
    const auto back = SettingsXml::read(text.toRawUTF8(), text.getNumBytesAsUTF8());
    return back.has_value() && back->size() == 1 && sameBytes(back->getAllKeys()[0], key) &&
           sameBytes(back->getAllValues()[0], value);
}

SettingsFile::OnDisk SettingsFile::readFile() const
{
    OnDisk disk;
    const auto contents = RegularFile::read(file, SettingsXml::maxBytes);
    if (contents.problem().check() == ReadProblem::Check::missing)
        return disk;
    auto result = contents.has_value() ? SettingsXml::read(contents->getData(), contents->getSize())
                                       : ReadResult<juce::StringPairArray>(contents.problem());
    if (!result.has_value())
    {
        disk.kind = OnDisk::Kind::damaged;
        disk.problem = result.problem().describe();
        return disk;
    }
    disk.kind = OnDisk::Kind::read;
    disk.values = *std::move(result);
    return disk;
}

SettingsFile::Changes SettingsFile::changes()
{
    Changes changed;
    const auto& values = getAllProperties();
    for (int i = 0; i < values.size(); ++i)
    {
        const auto& key = values.getAllKeys()[i];
        const auto index = indexOf(known, key);
        if (index < 0 || !sameBytes(known.getAllValues()[index], values.getAllValues()[i]))
            changed[key] = values.getAllValues()[i];
    }
    for (int i = 0; i < known.size(); ++i)
        if (indexOf(values, known.getAllKeys()[i]) < 0)
            changed[known.getAllKeys()[i]] = std::nullopt;
    return changed;
}

void SettingsFile::adopt(const juce::StringPairArray& disk, const Changes& pending)
{
    known = disk;
    auto& values = getAllProperties();
    values = disk;
    for (const auto& [key, value] : pending)
    {
        if (value.has_value())
            values.set(key, *value);
        else
            values.remove(juce::StringRef(key));
    }
}

bool SettingsFile::setAside(const juce::String& problem)
{
    // Kept aside, or moved aside by another instance first; one left where it is is never written over.
    if (setAsideDamagedSettingsFile(file, problem) == juce::File() && RegularFile::exists(file))
        mayWrite = false;
    return mayWrite;
}

bool SettingsFile::reload()
{
    const juce::ScopedLock lock(getLock());
    const auto pending = changes();
    const auto disk = readFile();
    if (disk.kind == OnDisk::Kind::damaged)
        setAside(disk.problem);
    adopt(disk.values, pending);
    return disk.kind != OnDisk::Kind::damaged;
}

vq::file::Result SettingsFile::save()
{
    using vq::file::Result;
    const juce::ScopedLock lock(getLock());
    const auto path = file.getFullPathName().toStdString();
    if (!mayWrite)
        return failed(Result::refusal(Result::Step::write, path, stuck));

    const auto pending = changes();
    const auto folder = file.getParentDirectory().getFullPathName().toStdString();
    if (const auto created = vq::file::create_folders(folder); !created)
        return failed(created);
    // Another instance's save between this read and this write would be lost: both happen under the lock.
    const FolderLock folderLock(folder);
    if (!folderLock)
        return failed(folderLock.result());

    auto disk = readFile();
    if (disk.kind == OnDisk::Kind::damaged)
    {
        if (!setAside(disk.problem))
            return failed(Result::refusal(Result::Step::write, path, stuck));
        // What this instance last knew of the file beats nothing.
        disk.values = known;
    }

    auto merged = disk.values;
    for (const auto& [key, value] : pending)
    {
        if (value.has_value())
            merged.set(key, *value);
        else
            merged.remove(juce::StringRef(key));
    }
    const bool nothingNew = disk.kind == OnDisk::Kind::missing ? merged.size() == 0 : sameValues(merged, disk.values);
    if (disk.kind != OnDisk::Kind::damaged && nothingNew)
    {
        adopt(disk.values, {});
        lastReported.clear();
        return {};
    }

    const auto text = SettingsXml::write(merged);
    const auto back = SettingsXml::read(text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (!back.has_value() || !sameValues(*back, merged))
    {
        // Every change was checked as it was made; together they can still pass the reader's limits. They go.
        adopt(disk.values, {});
        return failed(Result::refusal(Result::Step::write, path,
                                      "with these changes it would be refused when read (" +
                                          back.problem().describe().toStdString() + "), so they are dropped"));
    }

    const auto written =
        vq::file::replace_file(path, text.toRawUTF8(), text.getNumBytesAsUTF8(), vq::file::MissingFolder::create);
    // Only the folder's flush failed: the file holds the new values, but a crash might still lose them.
    if (written || written.step() == Result::Step::syncFolder)
    {
        adopt(merged, {});
        if (written)
        {
            lastReported.clear();
            return written;
        }
    }
    else
        adopt(disk.values, pending);
    return failed(written);
}

vq::file::Result SettingsFile::failed(const vq::file::Result& result)
{
    // The step and the reason, not the path: the new file's name differs at every try.
    const auto failure = std::string(vq::file::Result::describe(result.step())) + ": " + result.reason();
    if (failure != lastReported)
    {
        lastReported = failure;
        report_problem("Settings file " + file.getFullPathName().toStdString() + " not saved: " + result.message() +
                       ".");
    }
    return result;
}

void SettingsFile::refuseWhatCannotBeStored()
{
    auto& values = getAllProperties();
    for (const auto& [key, value] : changes())
    {
        if (!value.has_value() || canStore(key, *value))
            continue;
        const auto index = indexOf(known, key);
        if (index >= 0)
            values.set(key, known.getAllValues()[index]);
        else
            values.remove(juce::StringRef(key));
        report_problem("Settings file " + file.getFullPathName().toStdString() + ": the value for " +
                       (isValidText(key) ? "\"" + key.toStdString() + "\"" : std::string("a key")) +
                       " cannot be stored as it is (not valid Unicode text, or too long); the previous value is "
                       "kept.");
    }
}

void SettingsFile::propertyChanged()
{
    // Called under the set's lock by every change, after the set took it.
    refuseWhatCannotBeStored();
    if (!changes().empty())
        save();
}

} // namespace vq::jp
