// What reading a settings file costs an instance: the reader (jp/settings/SettingsXml) over a file as JUCE writes
// it, over texts at each of its limits and over hostile ones (each of the shapes that cost most per byte, filling
// the byte limit), beside JUCE's own reader of the same text where that one survives it in reasonable time; and a
// whole settings file opened from disk as a new instance opens it (a damaged file is also renamed aside, so each
// iteration puts it back first, untimed).
//
// Method: texts built once; CPU time per read. "KiB" is the text's size.
#include "jp/settings/SettingsFile.h"
#include "jp/settings/SettingsXml.h"
#include "support/plugin/SettingsTextOfPieces.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>

namespace {

using vq::jp::SettingsXml;

juce::String keys(int count)
{
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n";
    for (int i = 0; i < count; ++i)
        text << "  <VALUE name=\"key" << i << "\" val=\"" << i << "\"/>\r\n";
    text << "</PROPERTIES>\r\n";
    return text.toString();
}

juce::String nested(int levels)
{
    return "<PROPERTIES><VALUE name=\"a\">" + juce::String::repeatedString("<a>", levels) +
           juce::String::repeatedString("</a>", levels) + "</VALUE></PROPERTIES>";
}

/** A key whose element holds `count` pieces made by `piece`, as many as `count` or as fit the byte limit. */
juce::String valueOf(int count, const std::function<juce::String(int)>& piece, bool inTheTag)
{
    return vq::test::settingsTextOfPieces(piece, inTheTag, count).toString();
}

juce::String attribute(int i)
{
    return " a" + juce::String(i) + "=\"\"";
}

juce::String cdata(int)
{
    return "<![CDATA[]]>";
}

const std::map<std::string, std::function<juce::String()>>& texts()
{
    constexpr int asMany = 1 << 30;
    static const std::map<std::string, std::function<juce::String()>> all = {
        {"asJuceWritesIt", [] { return keys(6); }},
        {"mostKeys", [] { return keys(SettingsXml::maxKeys); }},
        {"deepestValue", [] { return nested(SettingsXml::maxDepth - 2); }},
        {"refused:300000Levels", [] { return nested(300000).substring(0, int(SettingsXml::maxBytes)); }},
        {"refused:1025Keys", [] { return keys(SettingsXml::maxKeys + 1); }},
        // The shapes that made the reader quadratic: attributes of one element, text and CDATA nodes of one.
        {"80000Attributes", [] { return valueOf(80000, attribute, true); }},
        {"80000CdataSections", [] { return valueOf(80000, cdata, false); }},
        {"1MiB:attributes", [] { return valueOf(asMany, attribute, true); }},
        {"1MiB:cdataSections", [] { return valueOf(asMany, cdata, false); }},
        {"1MiB:textNodesBetweenComments",
         [] {
             return valueOf(
                 asMany, [](int) { return "x<!---->"; }, false);
         }},
        {"1MiB:emptyElements",
         [] {
             return valueOf(
                 asMany, [](int) { return "<b/>"; }, false);
         }},
        {"1MiB:elementsOfTwoAttributes",
         [] {
             return valueOf(
                 asMany, [](int i) { return "<b n" + juce::String(i) + "=\"\" m=\"\"/>"; }, false);
         }},
        {"1MiB:references",
         [] {
             return valueOf(
                 asMany, [](int) { return "&amp;"; }, false);
         }},
        {"1MiB:characterReferences",
         [] {
             return valueOf(
                 asMany, [](int) { return "&#x1F600;"; }, false);
         }},
        {"1MiB:text",
         [] {
             return valueOf(
                 asMany, [](int) { return "abcdefghijklmnop"; }, false);
         }},
    };
    return all;
}

/** JUCE's parser takes hours over the shapes the reader was quadratic in, and recurses once per level. */
bool juceReadsInReasonableTime(const std::string& name)
{
    return name.rfind("refused:300000", 0) != 0 && name.rfind("1MiB:", 0) != 0 && name.find("80000") == name.npos;
}

void ReadOurs(benchmark::State& state, const std::string& name)
{
    const auto text = texts().at(name)();
    for (auto _ : state)
        benchmark::DoNotOptimize(SettingsXml::read(text.toRawUTF8(), text.getNumBytesAsUTF8()));
    state.counters["KiB"] = double(text.getNumBytesAsUTF8()) / 1024;
}

/** JUCE's PropertiesFile reading the same text (its XML parser and its key store), as a baseline. */
void ReadJuces(benchmark::State& state, const std::string& name)
{
    const auto text = texts().at(name)();
    for (auto _ : state)
    {
        juce::PropertySet values;
        if (auto document = juce::parseXMLIfTagMatches(text, "PROPERTIES"))
            for (auto* e : document->getChildWithTagNameIterator("VALUE"))
                values.getAllProperties().set(e->getStringAttribute("name"), e->getStringAttribute("val"));
        benchmark::DoNotOptimize(values);
    }
    state.counters["KiB"] = double(text.getNumBytesAsUTF8()) / 1024;
}

/** A settings file on disk opened as an instance opens it: 200,000 keys in 6 MB, refused by its size and renamed. */
void OpenHostileFile(benchmark::State& state)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("orvane3-settings-bench", "", false);
    folder.createDirectory();
    // Each refusal is reported to the error log: it goes to this folder, not to the user's home.
    const auto home = juce::SystemStats::getEnvironmentVariable("HOME", {});
    setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
    const auto file = folder.getChildFile("orvane3plugin.settings");
    const auto text = keys(200000);
    for (auto _ : state)
    {
        state.PauseTiming();
        folder.getChildFile("orvane3plugin.settings.damaged-1").deleteFile();
        file.replaceWithText(text, false, false, nullptr);
        state.ResumeTiming();
        vq::jp::SettingsFile settings(file);
        benchmark::DoNotOptimize(settings.getAllProperties().size());
    }
    setenv("HOME", home.toRawUTF8(), 1);
    folder.deleteRecursively();
    state.counters["MiB"] = double(text.getNumBytesAsUTF8()) / (1 << 20);
}

void registerCases()
{
    for (const auto& [name, make] : texts())
    {
        benchmark::RegisterBenchmark(("SettingsRead/" + name).c_str(), ReadOurs, name)->Unit(benchmark::kMicrosecond);
        if (juceReadsInReasonableTime(name))
            benchmark::RegisterBenchmark(("SettingsReadByJuce/" + name).c_str(), ReadJuces, name)
                ->Unit(benchmark::kMicrosecond);
    }
}

const bool registered = (registerCases(), true);

BENCHMARK(OpenHostileFile)->Unit(benchmark::kMicrosecond)->Iterations(20);

} // namespace
