// Reading a script: our reader against pugixml on the same generated text.
//
// The text is about 1 MB of nested tags with params, well-formed XML so that
// both readers accept it. Each iteration copies the text into the reader's
// own buffer (cDataFile / load_buffer), builds the tree and destroys it, the
// same way on both sides. Fresh memory costs a page fault per 4 KiB, so the
// allocator keeps what it frees (no trimming, no mmap for big blocks) and
// each side runs once before anything is measured: both then work in memory
// that is already mapped. The rounds alternate between the two readers; the
// last line prints both medians in MB/s and their ratio.
//
// Two more texts of 512 KB show that reading stays linear where no letter or
// digit follows, so that each tag's search for its first param would run to
// the end of the text: runs of `<_/>` tags, and of `<_ ="" ="" />` tags. Both
// must read at least at the ordinary text's MB/s.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <map>
#include <string>
#include <vector>

#include "platform/stream.h"
#include "script/script.h"

namespace {

std::string makeScript(size_t target)
{
    std::string text = "<demo name=\"bench\" width=\"640\" height=\"480\" fullscreen=\"0\">\n";
    char line[512];
    for (int i = 0; text.size() < target; ++i) {
        std::snprintf(line, sizeof line,
                      "  <camera name=\"cam%d\" mode=\"keyframe\" fov=\"45.5\">\n", i);
        text += line;
        for (int k = 0; k < 4; ++k) {
            std::snprintf(line, sizeof line,
                          "    <key time=\"%d\" pos=\"%d.5,2.25,-3.5\" target=\"0,0,%d\" roll=\"0\"/>\n",
                          k * 100, i, k);
            text += line;
        }
        text += "  </camera>\n";
        std::snprintf(line, sizeof line,
                      "  <event time=\"%d.5\" bank=\"1\"><add type=\"plasma\" name=\"fx%d\"/>"
                      "<draworder effect=\"fx%d\" surface=\"main\"/></event>\n",
                      i, i, i);
        text += line;
    }
    text += "</demo>\n";
    return text;
}

const std::string& scriptText()
{
    static const std::string text = makeScript(1 << 20);
    return text;
}

std::string repeatTo(const std::string& piece, size_t target)
{
    std::string text;
    while (text.size() + piece.size() <= target)
        text += piece;
    return text;
}

const std::string& emptyTagsText()
{
    static const std::string text = repeatTo("<_/>", 512 << 10);
    return text;
}

const std::string& emptyParamsText()
{
    static const std::string text = repeatTo("<_ =\"\" =\"\" />", 512 << 10);
    return text;
}

struct cCounts {
    size_t tags = 0, params = 0;
};

cCounts count(const cTag& tag)
{
    cCounts c;
    std::vector<const cTag*> pending{&tag};
    while (!pending.empty()) {
        const cTag* t = pending.back();
        pending.pop_back();
        c.tags++;
        c.params += t->params.size();
        for (const auto& child : t->children)
            pending.push_back(child.get());
    }
    return c;
}

bool readOurs(const std::string& text, size_t topLevelTags = 1)
{
    cDataFile file(text.data(), int(text.size()));
    cTag root;
    return root.readChildren(&file) == 0 && root.children.size() == topLevelTags;
}

void readRuns(benchmark::State& state, const std::string& text, size_t pieceBytes)
{
    for (auto _ : state)
        if (!readOurs(text, text.size() / pieceBytes))
            state.SkipWithError("our reader failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_tags(benchmark::State& state)
{
    readRuns(state, emptyTagsText(), 4);
}

void BM_params(benchmark::State& state)
{
    readRuns(state, emptyParamsText(), 13);
}

bool readPugi(const std::string& text)
{
    pugi::xml_document doc;
    return bool(doc.load_buffer(text.data(), text.size()));
}

void BM_ours(benchmark::State& state)
{
    const std::string& text = scriptText();
    for (auto _ : state)
        if (!readOurs(text))
            state.SkipWithError("our reader failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_pugixml(benchmark::State& state)
{
    const std::string& text = scriptText();
    for (auto _ : state)
        if (!readPugi(text))
            state.SkipWithError("pugixml failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// Collects the CPU seconds per iteration of every round, by reader.
class cSummary : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::vector<double>> seconds;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0)
                continue;
            std::string name = run.benchmark_name();
            std::string reader = name.substr(0, name.find('/'));
            seconds[reader].push_back(run.cpu_accumulated_time / double(run.iterations));
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double mbPerSecond(const std::string& reader, size_t bytes)
    {
        std::vector<double>& s = seconds[reader];
        if (s.empty())
            return 0;
        std::sort(s.begin(), s.end());
        return double(bytes) / 1e6 / s[s.size() / 2];
    }
};

// pugixml's memory, counted through its allocation hooks.
size_t pugiBytes = 0;

void* countedAlloc(size_t size)
{
    pugiBytes += size;
    return std::malloc(size);
}

} // namespace

int main(int argc, char** argv)
{
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    const std::string& text = scriptText();

    // Warm up both sides, and measure what each tree holds.
    cCounts counts;
    {
        cDataFile file(text.data(), int(text.size()));
        cTag root;
        if (root.readChildren(&file) != 0)
            return 1;
        counts = count(root);
    }
    pugi::set_memory_management_functions(countedAlloc, std::free);
    if (!readPugi(text))
        return 1;
    pugi::set_memory_management_functions(std::malloc, std::free);
    readOurs(text);
    readPugi(text);

    const int rounds = 3;
    for (int r = 0; r < rounds; ++r) {
        benchmark::RegisterBenchmark(("ours/round" + std::to_string(r)).c_str(), BM_ours)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("pugixml/round" + std::to_string(r)).c_str(), BM_pugixml)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("tags/round" + std::to_string(r)).c_str(), BM_tags)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("params/round" + std::to_string(r)).c_str(), BM_params)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    cSummary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    benchmark::Shutdown();

    double ours = summary.mbPerSecond("ours", text.size());
    double pugi = summary.mbPerSecond("pugixml", text.size());
    size_t ourBytes = counts.tags * sizeof(cTag) + counts.params * sizeof(cTagParam);
    std::printf("script text %zu bytes: %zu tags, %zu params; our tree %.1f MB (%zu B per param record), "
                "pugixml %.1f MB\n",
                text.size(), counts.tags, counts.params, double(ourBytes) / 1e6, sizeof(cTagParam),
                double(pugiBytes) / 1e6);
    std::printf("script_read: ours %.1f MB/s, pugixml %.1f MB/s, ratio ours/pugixml %.3f\n", ours, pugi,
                pugi > 0 ? ours / pugi : 0.0);
    double tags = summary.mbPerSecond("tags", emptyTagsText().size());
    double params = summary.mbPerSecond("params", emptyParamsText().size());
    std::printf("script_read runs: <_/> %.1f MB/s, =\"\" %.1f MB/s; ratio to ordinary text %.3f and %.3f "
                "(linear reading: 1 or more)\n",
                tags, params, ours > 0 ? tags / ours : 0.0, ours > 0 ? params / ours : 0.0);
    return 0;
}
