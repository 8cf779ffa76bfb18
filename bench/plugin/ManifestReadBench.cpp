// What reading the update check's answer costs, as the check reads it (UpdateCheck::applyAnswer): the bounded
// JSON reader (jp/readers/SafeJsonReader), then the tree the check looks the product up in, over a manifest as the
// server writes it and over the worst answers that fit the fetch's 64 KiB cap; beside JUCE's own parser and the
// same tree, as the check read it before, where that parser survives the text (65,536 '[' overflow its stack: it
// is not given those).
//
// Method: texts built once; CPU time per read. "KiB" is the text's size.
#include "jp/readers/SafeJsonReader.h"
#include "jp/update/UpdateCheck.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>

namespace {

using vq::jp::SafeJsonReader;

constexpr int answerBytes = 64 * 1024;

std::string repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

std::string objectsNested(int depth)
{
    return repeated("{\"a\":", depth - 1) + "{}" + repeated("}", depth - 1);
}

const std::map<std::string, std::function<std::string()>>& texts()
{
    static const std::map<std::string, std::function<std::string()>> all = {
        {"manifest",
         [] {
             return std::string(R"({"orvane3plugin": {"mac": "3.12.0", "linux": "3.11.0",)"
                                R"( "releasenotes": "Faster meters<br>New presets \u00e9"},)"
                                R"( "other3plugin": {"linux": "9.0.0"}})");
         }},
        {"refused:65536OpeningBrackets", [] { return std::string(answerBytes, '['); }},
        {"refused:objectsNested10000Deep", [] { return objectsNested(10000); }},
        {"64KiB:numbers", [] { return "[" + repeated("-1.5e-7,123456789012,", answerBytes / 21 - 1) + "0]"; }},
        {"64KiB:strings", [] { return "[" + repeated("\"abcdefgh\",", answerBytes / 11 - 1) + "\"\"]"; }},
        {"64KiB:escapes",
         [] { return "[\"" + repeated("\\u00e9\\n\\\"\\ud83c\\udfb5", answerBytes / 24 - 1) + "\"]"; }},
        {"1024MembersInObjectsOf16",
         [] {
             std::string objects = "[";
             for (int o = 0; o < 64; ++o)
             {
                 objects += o > 0 ? ",{" : "{";
                 for (int m = 0; m < 16; ++m)
                     objects += (m > 0 ? ",\"m" : "\"m") + std::to_string(o * 16 + m) + "\":" + std::to_string(m);
                 objects += "}";
             }
             return objects + "]";
         }},
        {"refused:1025MembersOfTheirOwnNames",
         [] {
             std::string object = "{";
             for (int m = 0; m <= SafeJsonReader::maxMembers; ++m)
                 object += (m > 0 ? ",\"name" : "\"name") + std::to_string(m) + "\":0";
             return object + "}";
         }},
    };
    return all;
}

void ReadOurs(benchmark::State& state, const std::string& name)
{
    const auto text = texts().at(name)();
    for (auto _ : state)
    {
        const auto value = SafeJsonReader::parse(text.data(), text.size());
        benchmark::DoNotOptimize(value.has_value() ? vq::jp::UpdateCheck::jsonToValueTree(*value) : juce::ValueTree());
    }
    state.counters["KiB"] = double(text.size()) / 1024;
}

/** JUCE's parser and the tree, as the update check read the answer before, as a baseline. */
void ReadJuces(benchmark::State& state, const std::string& name)
{
    const auto text = juce::String::fromUTF8(texts().at(name)().c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(vq::jp::UpdateCheck::jsonToValueTree(juce::JSON::parse(text)));
    state.counters["KiB"] = double(text.getNumBytesAsUTF8()) / 1024;
}

void registerCases()
{
    for (const auto& [name, make] : texts())
    {
        benchmark::RegisterBenchmark(("ManifestRead/" + name).c_str(), ReadOurs, name)->Unit(benchmark::kMicrosecond);
        if (name != "refused:65536OpeningBrackets")
            benchmark::RegisterBenchmark(("ManifestReadByJuce/" + name).c_str(), ReadJuces, name)
                ->Unit(benchmark::kMicrosecond);
    }
}

const bool registered = (registerCases(), true);

} // namespace
