// The analysis stream: its own decoder on the music file, converted to mono
// floats at ANALYSIS_RATE, decoded forward into a window that follows the
// times asked for.
#include "platform/audio/analysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/stream.h"
#include "platform/audio/decoder.h"
#include "platform/log.h"

struct cMusicAnalysis {
    std::unique_ptr<cDecoder> decoder;
    SDL_AudioStream* convert = nullptr;   // decoder format -> mono float at ANALYSIS_RATE
    int64_t total = 0;                    // samples in the music
    int64_t first = 0;                    // sample index of samples[0]
    std::vector<float> samples;           // decoded, from `first` on
    bool ended = false;                   // the decoder has nothing more
    std::vector<uint8_t> scratch;         // decoder output before conversion

    int64_t end() const { return first + int64_t(samples.size()); }
};

namespace {

constexpr int DECODE_CHUNK_BYTES = 16384;

// Moves the decoder so that decoding goes on from sample `at` (or the sample
// before it that a module lands on).
void moveTo(cMusicAnalysis* a, int64_t at)
{
    SDL_AudioStreamClear(a->convert);
    a->samples.clear();
    a->ended = at >= a->total;
    if (a->ended) {
        a->first = at;
        return;
    }
    double landed = a->decoder->seek(double(at) / ANALYSIS_RATE);
    a->first = std::llround(landed * ANALYSIS_RATE);
}

// Decodes on until the samples reach `upTo` or the music ends.
void decodeTo(cMusicAnalysis* a, int64_t upTo)
{
    a->scratch.resize(DECODE_CHUNK_BYTES);
    while (!a->ended && a->end() < upTo) {
        int n = a->decoder->read(a->scratch.data(), DECODE_CHUNK_BYTES);
        if (n <= 0 || SDL_AudioStreamPut(a->convert, a->scratch.data(), n) != 0) {
            SDL_AudioStreamFlush(a->convert);
            a->ended = true;
        }
        int available = SDL_AudioStreamAvailable(a->convert);
        if (available <= 0)
            continue;
        size_t had = a->samples.size();
        a->samples.resize(had + size_t(available) / sizeof(float));
        int got = SDL_AudioStreamGet(a->convert, a->samples.data() + had, available);
        a->samples.resize(had + size_t(std::max(got, 0)) / sizeof(float));
    }
}

} // namespace

cMusicAnalysis* analysisOpenMemory(const void* bytes, int64_t length, const char* name)
{
    if (!name)
        name = "(memory)";
    if (!bytes || length <= 0) {
        getLog()->print("ERROR music analysis: %s is empty", name);
        return nullptr;
    }
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    std::unique_ptr<cDecoder> decoder = openDecoder(std::vector<uint8_t>(begin, begin + length), ANALYSIS_RATE);
    if (!decoder) {
        getLog()->print("ERROR music analysis: %s is not a module, Ogg Vorbis or WAV file", name);
        return nullptr;
    }
    // The same range as the music streams: beyond it the header is damaged,
    // and converting from it would cost memory out of all proportion.
    if (decoder->rate < int(AUDIO_RATE_MIN) || decoder->rate > int(AUDIO_RATE_MAX)) {
        getLog()->print("ERROR music analysis: %s has a sample rate of %d Hz, outside %u-%u Hz", name, decoder->rate,
                        AUDIO_RATE_MIN, AUDIO_RATE_MAX);
        return nullptr;
    }
    decoder->setOutputRate(ANALYSIS_RATE);
    SDL_AudioStream* convert = SDL_NewAudioStream(decoder->format, uint8_t(decoder->channels), decoder->rate,
                                                  AUDIO_F32SYS, 1, ANALYSIS_RATE);
    if (!convert) {
        getLog()->print("ERROR music analysis: %s has a sample format that cannot be converted", name);
        return nullptr;
    }
    auto* a = new cMusicAnalysis;
    a->decoder = std::move(decoder);
    a->convert = convert;
    double seconds = a->decoder->length();
    a->total = std::isfinite(seconds) && seconds > 0 ? std::llround(seconds * ANALYSIS_RATE) : 0;
    getLog()->print("music analysis: %s, %s, %.2f s", name, a->decoder->kind(), seconds);
    return a;
}

cMusicAnalysis* analysisOpen(const char* fileName)
{
    if (!fileName || !*fileName) {
        getLog()->print("ERROR music analysis: no file name");
        return nullptr;
    }
    cDataFile file(fileName);
    if (file.size <= 0 || !file.handle) {
        getLog()->print("ERROR music analysis: couldn't find %s", fileName);
        return nullptr;
    }
    return analysisOpenMemory(file.handle, file.size, fileName);
}

void analysisClose(cMusicAnalysis* analysis)
{
    if (!analysis)
        return;
    SDL_FreeAudioStream(analysis->convert);
    delete analysis;
}

double analysisLength(cMusicAnalysis* analysis)
{
    return analysis ? double(analysis->total) / ANALYSIS_RATE : 0;
}

void analysisSamples(cMusicAnalysis* a, double seconds, float* out, int count)
{
    if (!out || count <= 0)
        return;
    std::fill(out, out + count, 0.0f);
    if (!a || !std::isfinite(seconds) || seconds < 0 || seconds > double(a->total) / ANALYSIS_RATE + 1)
        return;
    const int64_t end = std::llround(seconds * ANALYSIS_RATE);
    const int64_t start = end - count;
    const int64_t low = std::max<int64_t>(start, 0), high = std::min(end, a->total);
    if (low >= high)
        return;
    const int64_t jump = int64_t(ANALYSIS_JUMP * ANALYSIS_RATE);
    if (low < a->first || low > a->end() + jump)
        moveTo(a, low);
    decodeTo(a, high);
    for (int64_t i = std::max(low, a->first); i < std::min(high, a->end()); ++i)
        out[i - start] = a->samples[size_t(i - a->first)];
    // Let go of what lies well behind the window, a few seconds at a time.
    const int64_t keep = int64_t(ANALYSIS_KEEP * ANALYSIS_RATE);
    if (low - a->first > 2 * keep) {
        size_t drop = size_t(low - keep - a->first);
        a->samples.erase(a->samples.begin(), a->samples.begin() + std::ptrdiff_t(drop));
        a->first += int64_t(drop);
    }
}
