// make_data - writes every picture, piece of music, model and clip of the
// bundled demo, its shader-site project, and the files the media tests read.
//
//   make_data <folder>           writes <folder>/music/, textures/, scenes/, videos/, sync/,
//                                shaders/trail.json
//   make_data --cases <folder>   writes the media tests' files into <folder>
//
// Everything is computed here from numbers: the tracker module is composed
// and written byte by byte, its instruments synthesised; the Ogg Vorbis
// chime is synthesised and encoded with libvorbisenc; the pictures are drawn
// pixel by pixel and written as TGA (by hand) and PNG (libpng); the model
// and the clip come from make_media.cpp; the shader project's JSON is
// written here. The output is the same on every run, so data/ can be
// checked against it.
#include <png.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "make_media.h"

namespace {

constexpr double PI = 3.14159265358979323846;

using cBytes = std::vector<uint8_t>;

// An empty byte list is how writeChime and writePNG report failure, so it is refused before a
// folder is made or an existing file is truncated. A false result stops the chain of writes in
// main.
bool writeFile(const std::filesystem::path& path, const cBytes& bytes)
{
    if (bytes.empty()) {
        std::fprintf(stderr, "make_data: nothing made for %s\n", path.c_str());
        return false;
    }
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "make_data: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
    return true;
}

// A small deterministic noise source (xorshift), the same on every machine.
struct cNoise {
    // Must not be zero: the three shifts map 0 to 0, and each sample would then be -1.
    uint32_t state = 0x9E3779B9u;
    float next()   // -1 .. 1
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Uses the low 16 bits: 0 gives -1 and 65535 gives 65535 / 32767.5 - 1 = 1. Both ends can
        // occur, so code that turns the result into an index has to allow for exactly 1.
        return float(state & 0xFFFF) / 32767.5f - 1.0f;
    }
};

// Low byte first, whatever the machine's own byte order: 0x0104 becomes 04 01. Bits above the
// sixteenth are dropped.
void put16(cBytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void put32(cBytes& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Fills a fixed-width field: shorter text is padded with zeros, longer text is cut. Text that
// fills the width gets no terminator, as with the 17 characters of "Extended Module: ".
void putText(cBytes& b, const char* text, size_t width)
{
    size_t n = std::strlen(text);
    for (size_t i = 0; i < width; ++i)
        b.push_back(i < n ? uint8_t(text[i]) : 0);
}

// --- the tracker module (FastTracker 2 .xm) -----------------------------------

constexpr int CHANNELS = 8;
// Four bars of 16 rows. The chord table, the bass line and the sync document all count on 64.
constexpr int ROWS = 64;
// One above the highest note, since eight octaves of twelve notes use 1 to 96. The player releases
// the channel's note when it meets this value.
constexpr uint8_t KEY_OFF = 97;

// The three pad channels must stay next to each other, because chords are placed with CH_PAD1 + i.
// The count has to agree with CHANNELS.
enum : int { CH_KICK, CH_SNARE, CH_HAT, CH_BASS, CH_LEAD, CH_PAD1, CH_PAD2, CH_PAD3 };
// Numbers start at 1 because 0 in a cell means no instrument. They must follow the order in which
// makeInstruments pushes its list, as the module refers to instruments by position.
enum : uint8_t { INS_KICK = 1, INS_SNARE, INS_HAT, INS_BASS, INS_LEAD, INS_PAD };

// Note numbers: 1 is C-0.
uint8_t note(const char* name)
{
    static const char* names[] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    // The first two characters choose the semitone and the third is the octave digit. "A-4" has i
    // = 9 and gives 1 + 4 * 12 + 9 = 58; "C-4" gives 49.
    for (int i = 0; i < 12; ++i)
        if (std::strncmp(name, names[i], 2) == 0)
            return uint8_t(1 + (name[2] - '0') * 12 + i);
    // An unknown name becomes 0, which a cell treats as no note.
    return 0;
}

// Zero in a field means that the field is absent, and packPattern leaves it out of the data.
struct cCell {
    uint8_t note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
};

struct cPattern {
    cCell cells[ROWS][CHANNELS];
    // Replaces the note and instrument already in the cell, so the last call for a row and channel
    // wins. A negative volume leaves the volume column untouched. Volume 0 is stored as 0x10 and
    // 64 as 0x50, so a silent note still differs from an empty column.
    void set(int row, int channel, uint8_t n, uint8_t instrument, int volume = -1)
    {
        cCell& c = cells[row][channel];
        c.note = n;
        c.instrument = instrument;
        if (volume >= 0)
            c.volume = uint8_t(0x10 + volume);   // volume column: set volume 0..64
    }
};

// The file has room for 12 points, and writeModule writes the size of this list as the point
// count, so a longer list would break the instrument header.
struct cEnvelope {
    std::vector<std::pair<uint16_t, uint16_t>> points;   // tick, value 0..64
    // An index into points, not a tick; -1 means no sustain. With index 2 the bass envelope is
    // held at its third point, value 38, until the key is released.
    int sustain = -1;
};

// makeInstruments fills this by position, so moving or inserting a field changes the meaning of
// each initialiser there.
struct cInstrument {
    const char* name;
    std::vector<int8_t> samples;
    bool loop = false;
    double designRate = 8363;   // the rate at which C-4 plays the samples as made
    cEnvelope envelope;
    uint16_t fadeout = 0;
    uint8_t panning = 128;
};

// Relative note and finetune so that C-4 plays at the design rate.
void tuning(double designRate, int8_t* relative, int8_t* finetune)
{
    // Rounding to the nearest semitone keeps the rest within half a semitone, so finetune stays
    // within -64 to 64 and fits a signed byte. For 22050 Hz the distance is about 16.78 semitones:
    // relative note 17 and finetune -28. For 8363 * 2 it is exactly 12 and 0.
    double semitones = 12.0 * std::log2(designRate / 8363.0);
    int whole = int(std::lround(semitones));
    *relative = int8_t(whole);
    *finetune = int8_t(std::lround((semitones - whole) * 128.0));
}

// Values outside -1 to 1 are clamped before scaling, as the conversion to a signed byte would
// otherwise wrap and click. The result lies between -127 and 127.
std::vector<int8_t> toSamples(const std::vector<float>& wave)
{
    std::vector<int8_t> out;
    for (float v : wave)
        out.push_back(int8_t(std::lround(std::fmax(-1.0f, std::fmin(1.0f, v)) * 127.0f)));
    return out;
}

std::vector<cInstrument> makeInstruments()
{
    std::vector<cInstrument> list;
    const double rate = 22050;
    // One generator serves the snare and then the hat. Changing the snare's length or the order of
    // the two therefore changes the hat's bytes as well.
    cNoise noise;

    cInstrument kick{"kick", {}, false, rate, {}, 0, 128};
    {
        std::vector<float> w(4400);
        // The pitch falls from 155 Hz towards 45 Hz, so the phase is summed sample by sample.
        // Taking the sine of frequency times time would give a wrong pitch while the frequency
        // moves.
        double phase = 0;
        for (size_t i = 0; i < w.size(); ++i) {
            double t = double(i) / rate;
            double frequency = 45 + 110 * std::exp(-t * 28);
            phase += 2 * PI * frequency / rate;
            w[i] = float(std::sin(phase) * std::exp(-t * 7) * 0.95);
        }
        kick.samples = toSamples(w);
    }
    list.push_back(kick);

    cInstrument snare{"snare", {}, false, rate, {}, 0, 128};
    {
        std::vector<float> w(4000);
        for (size_t i = 0; i < w.size(); ++i) {
            double t = double(i) / rate;
            double tone = std::sin(2 * PI * 185 * t) * std::exp(-t * 30) * 0.5;
            double hiss = noise.next() * std::exp(-t * 16) * 0.6;
            w[i] = float(tone + hiss);
        }
        snare.samples = toSamples(w);
    }
    list.push_back(snare);

    cInstrument hat{"hat", {}, false, rate, {}, 0, 150};
    {
        std::vector<float> w(1600);
        // Two noise values can differ by up to 2, so the factor 0.5 below keeps the difference
        // within -1 to 1.
        float previous = 0;
        for (size_t i = 0; i < w.size(); ++i) {
            double t = double(i) / rate;
            float n = noise.next();
            w[i] = float((n - previous) * 0.5 * std::exp(-t * 60));   // a difference: only the highs
            previous = n;
        }
        hat.samples = toSamples(w);
    }
    list.push_back(hat);

    // One-cycle waves of 32 samples: 8363 / 32 Hz at C-4 is middle C.
    cInstrument bass{"bass", {}, true, 8363, {{{0, 64}, {6, 46}, {40, 38}}, 2}, 2048, 128};
    {
        // The array is exactly one cycle and the whole of it is looped, so its length sets the
        // pitch. The saw's jump from high to low falls where the end meets the start.
        std::vector<float> w(32);
        for (int i = 0; i < 32; ++i) {
            double x = double(i) / 32;
            w[size_t(i)] = float((2 * x - 1) * 0.6 + std::sin(2 * PI * x) * 0.35);   // saw with body
        }
        bass.samples = toSamples(w);
    }
    list.push_back(bass);

    cInstrument lead{"lead", {}, true, 8363, {{{0, 0}, {2, 64}, {16, 44}}, 2}, 1200, 110};
    {
        // A pulse that is high for 12 of 32 samples, with a little sine added. It peaks at 0.75 at
        // most, so toSamples clips nothing.
        std::vector<float> w(32);
        for (int i = 0; i < 32; ++i)
            w[size_t(i)] = (i < 12 ? 0.55f : -0.45f) + float(std::sin(2 * PI * i / 32) * 0.2);
        lead.samples = toSamples(w);
    }
    list.push_back(lead);

    // 64 samples per cycle, raised an octave: a soft organ-like pad.
    cInstrument pad{"pad", {}, true, 8363 * 2, {{{0, 0}, {24, 52}, {60, 44}}, 2}, 600, 128};
    {
        // Twice the samples played at twice the rate: 16726 / 64 is about 261.3 Hz, the same pitch
        // at C-4 as the 32-sample waves. The three partials add up to at most 0.97, which stays
        // under the clamp.
        std::vector<float> w(64);
        for (int i = 0; i < 64; ++i) {
            double x = 2 * PI * i / 64;
            w[size_t(i)] = float(std::sin(x) * 0.6 + std::sin(2 * x) * 0.25 + std::sin(3 * x) * 0.12);
        }
        pad.samples = toSamples(w);
    }
    list.push_back(pad);
    return list;
}

// Four chords of A minor, one per bar of 16 rows.
struct cChord {
    const char* root;   // bass note
    const char* tones[3];
};
// Indexed by bar, that is row / 16, so it needs one entry for each 16 rows of a pattern.
const cChord progression[4] = {
    {"A-2", {"A-3", "C-4", "E-4"}},
    {"F-2", {"F-3", "A-3", "C-4"}},
    {"C-3", {"G-3", "C-4", "E-4"}},
    {"G-2", {"G-3", "B-3", "D-4"}},
};

// Adds semitones to the note number without a range check, so the sum has to stay within 1 to 96.
// "A-3" is 46, and 12 semitones up gives 58, which is "A-4".
uint8_t transpose(const char* name, int semitones)
{
    return uint8_t(note(name) + semitones);
}

// Strikes each chord once, on the first row of its bar. The looped pad sample and its sustained
// envelope carry the sound until the next strike.
void padChords(cPattern& p, int volume)
{
    for (int bar = 0; bar < 4; ++bar)
        for (int i = 0; i < 3; ++i)
            p.set(bar * 16, CH_PAD1 + i, note(progression[bar].tones[i]), INS_PAD, volume);
}

void drums(cPattern& p, bool kick, bool snare, int hatEvery)
{
    for (int row = 0; row < ROWS; ++row) {
        int beat = row % 16;
        if (kick && beat % 4 == 0)
            p.set(row, CH_KICK, note("C-4"), INS_KICK, 64);
        // Row 62 is not on a beat, so the rule above does not reach it. This adds a softer kick
        // that leads into the next pattern.
        if (kick && row == 62)
            p.set(row, CH_KICK, note("C-4"), INS_KICK, 44);
        if (snare && (beat == 4 || beat == 12))
            p.set(row, CH_SNARE, note("C-4"), INS_SNARE, 52);
        // Testing hatEvery first lets 0 switch the hats off without a modulo by zero. With a step
        // of 2 the hits halfway between beats get the louder 40; with 4 or 8 no row meets that
        // condition and the hits stay at 22.
        if (hatEvery && row % hatEvery == 0)
            p.set(row, CH_HAT, note("C-4"), INS_HAT, beat % 4 == 2 ? 40 : 22);
    }
}

void bassLine(cPattern& p, int volume)
{
    // The two tables are read in pairs: a row within the bar and the semitones to add there. In
    // the first bar the root A-2 (34) jumps to 46 on rows 6 and 12.
    static const int rows[] = {0, 3, 6, 8, 10, 12, 14};
    static const int octave[] = {0, 0, 12, 0, 0, 12, 0};
    for (int bar = 0; bar < 4; ++bar)
        for (int i = 0; i < 7; ++i)
            p.set(bar * 16 + rows[i], CH_BASS, transpose(progression[bar].root, octave[i]), INS_BASS, volume);
}

void melody(cPattern& p)
{
    struct cNote {
        int row;
        const char* name;
    };
    static const cNote tune[] = {
        {0, "E-5"}, {4, "D-5"}, {6, "C-5"}, {8, "A-4"}, {12, "C-5"}, {14, "D-5"},
        {16, "C-5"}, {24, "C-5"}, {26, "D-5"}, {28, "C-5"}, {30, "A-4"},
        {32, "G-4"}, {36, "C-5"}, {38, "E-5"}, {40, "G-5"}, {44, "E-5"}, {46, "D-5"},
        {48, "D-5"}, {52, "B-4"}, {56, "G-4"},
    };
    for (const cNote& n : tune)
        p.set(n.row, CH_LEAD, note(n.name), INS_LEAD, 34);
    // The lead's sample loops and its envelope holds at the sustain point, so the last note,
    // struck on row 56, needs an explicit release.
    p.set(62, CH_LEAD, KEY_OFF, 0);
}

void arpeggio(cPattern& p)
{
    for (int row = 0; row < ROWS; ++row) {
        // Three tones do not divide 16 rows evenly, so the figure starts each bar at a different
        // place. Row 16 has 16 % 3 = 1 and begins the second bar on A-3 raised to A-4. This fills
        // each row of the lead channel, so it cannot share a pattern with melody.
        const cChord& chord = progression[row / 16];
        p.set(row, CH_LEAD, transpose(chord.tones[row % 3], 12), INS_LEAD, row % 2 ? 18 : 28);
    }
}

std::vector<cPattern> composePatterns()
{
    // The index of each pattern is what the order table in writeModule refers to. The size is
    // fixed up front, because growing the vector later would invalidate the references taken
    // below.
    std::vector<cPattern> patterns(5);
    cPattern& intro = patterns[0];
    padChords(intro, 44);
    drums(intro, false, false, 4);
    for (int bar = 2; bar < 4; ++bar)
        intro.set(bar * 16, CH_BASS, note(progression[bar].root), INS_BASS, 48);

    cPattern& groove = patterns[1];
    padChords(groove, 36);
    drums(groove, true, true, 2);
    bassLine(groove, 52);

    cPattern& theme = patterns[2];
    padChords(theme, 32);
    drums(theme, true, true, 2);
    bassLine(theme, 52);
    melody(theme);

    cPattern& pause = patterns[3];
    padChords(pause, 40);
    drums(pause, false, false, 4);
    arpeggio(pause);

    cPattern& outro = patterns[4];
    for (int bar = 0; bar < 4; ++bar) {
        // The bars get quieter: 44, 36, 28, 20. The last one uses chord 0 in place of chord 3, so
        // the piece closes on A minor.
        int volume = 44 - bar * 8;
        for (int i = 0; i < 3; ++i)
            outro.set(bar * 16, CH_PAD1 + i, note(progression[bar == 3 ? 0 : bar].tones[i]), INS_PAD, volume);
        outro.set(bar * 16, CH_BASS, note(progression[bar == 3 ? 0 : bar].root), INS_BASS, volume);
    }
    drums(outro, false, false, 8);
    // Silences all eight channels four rows before the end. Hats every 8 rows do not fall on row
    // 60, so no drum hit is overwritten.
    for (int channel = 0; channel < CHANNELS; ++channel)
        outro.set(60, channel, KEY_OFF, 0);
    return patterns;
}

// Packed cells: a flag byte (0x80 | which fields follow) and those fields.
cBytes packPattern(const cPattern& p)
{
    cBytes data;
    for (int row = 0; row < ROWS; ++row) {
        for (int channel = 0; channel < CHANNELS; ++channel) {
            const cCell& c = p.cells[row][channel];
            uint8_t flags = 0x80;
            flags |= c.note ? 0x01 : 0;
            flags |= c.instrument ? 0x02 : 0;
            flags |= c.volume ? 0x04 : 0;
            flags |= c.effect ? 0x08 : 0;
            flags |= c.param ? 0x10 : 0;
            data.push_back(flags);
            // The order of the fields must match the order of the flag bits, as the reader takes
            // them in turn. A full kick on C-4 packs to 87 31 01 50; an empty cell is the single
            // byte 80.
            for (uint8_t field : {c.note, c.instrument, c.volume, c.effect, c.param})
                if (field)
                    data.push_back(field);
        }
    }
    return data;
}

cBytes writeModule()
{
    // Pattern numbers in playing order. The seven entries of 64 rows give the 448 rows that
    // writeSyncDocument states, so a change here has to be carried over there.
    static const uint8_t orders[] = {0, 1, 2, 3, 2, 1, 4};
    std::vector<cPattern> patterns = composePatterns();
    std::vector<cInstrument> instruments = makeInstruments();

    cBytes b;
    putText(b, "Extended Module: ", 17);
    putText(b, "Tessary", 20);
    b.push_back(0x1A);
    putText(b, "tessary make_data", 20);
    put16(b, 0x0104);
    // The count covers this field (4), the eight 16-bit values that follow (16) and the 256-byte
    // order table: 4 + 16 + 256 = 276.
    put32(b, 276);   // header size, counted from this field
    put16(b, sizeof orders);
    put16(b, 0);     // restart position
    put16(b, CHANNELS);
    put16(b, uint32_t(patterns.size()));
    put16(b, uint32_t(instruments.size()));
    put16(b, 1);     // linear frequency table
    put16(b, 6);     // ticks per row
    put16(b, 125);   // beats per minute: a row lasts 0.12 s
    // The order table has a fixed size of 256 bytes. The length written above tells a player how
    // many entries count, so the zeros behind them are not played as pattern 0.
    for (int i = 0; i < 256; ++i)
        b.push_back(i < int(sizeof orders) ? orders[i] : 0);

    for (const cPattern& p : patterns) {
        cBytes packed = packPattern(p);
        // Pattern header size: this field 4, packing type 1, row count 2 and data size 2. The
        // packed cells follow and are not counted in it.
        put32(b, 9);
        b.push_back(0);
        put16(b, ROWS);
        put16(b, uint32_t(packed.size()));
        b.insert(b.end(), packed.begin(), packed.end());
    }

    for (const cInstrument& ins : instruments) {
        // Size of the instrument header from this field to the end of the reserved bytes. A player
        // skips by this number to reach the sample header, so adding or removing a byte below
        // shifts all that follows.
        put32(b, 263);
        putText(b, ins.name, 22);
        b.push_back(0);
        put16(b, 1);                   // one sample
        put32(b, 40);                  // sample header size
        for (int i = 0; i < 96; ++i)   // every note plays sample 0
            b.push_back(0);
        // All 12 slots are written even if unused, to keep the header's size fixed. The point
        // count further down says how many are real.
        for (int i = 0; i < 12; ++i) {
            bool used = size_t(i) < ins.envelope.points.size();
            put16(b, used ? ins.envelope.points[size_t(i)].first : 0);
            put16(b, used ? ins.envelope.points[size_t(i)].second : 0);
        }
        for (int i = 0; i < 12; ++i) {   // no panning envelope
            put16(b, 0);
            put16(b, 32);
        }
        b.push_back(uint8_t(ins.envelope.points.size()));
        b.push_back(0);
        b.push_back(uint8_t(ins.envelope.sustain < 0 ? 0 : ins.envelope.sustain));
        b.push_back(0);   // volume loop start, end
        b.push_back(0);
        b.push_back(0);   // panning sustain, loop start, loop end
        b.push_back(0);
        b.push_back(0);
        // Bit 0 turns the envelope on and bit 1 its sustain point. The drums have no points and
        // get 0; the bass, lead and pad get 3.
        uint8_t envelopeType = ins.envelope.points.empty() ? 0 : (ins.envelope.sustain >= 0 ? 3 : 1);
        b.push_back(envelopeType);
        b.push_back(0);   // panning envelope off
        b.push_back(0);   // vibrato type, sweep, depth, rate
        b.push_back(0);
        b.push_back(0);
        b.push_back(0);
        put16(b, ins.fadeout);
        for (int i = 0; i < 22; ++i)   // reserved
            b.push_back(0);

        int8_t relative = 0, finetune = 0;
        tuning(ins.designRate, &relative, &finetune);
        // Lengths and loop bounds are counted in bytes, which equals the number of samples because
        // they are 8-bit.
        uint32_t length = uint32_t(ins.samples.size());
        put32(b, length);
        put32(b, 0);                           // loop start
        put32(b, ins.loop ? length : 0);       // loop length
        b.push_back(64);                       // volume
        b.push_back(uint8_t(finetune));
        b.push_back(ins.loop ? 1 : 0);         // forward loop, 8-bit
        b.push_back(ins.panning);
        b.push_back(uint8_t(relative));
        b.push_back(0);
        putText(b, ins.name, 22);
        int8_t previous = 0;                   // sample data as differences
        // The player adds the differences up again in 8 bits, so wrapping is harmless. A step from
        // 127 to -127 is -254, stored as 2, and 127 + 2 wraps back to -127. The sum starts at 0
        // for each sample.
        for (int8_t s : ins.samples) {
            b.push_back(uint8_t(int8_t(s - previous)));
            previous = s;
        }
    }
    return b;
}

// --- the Ogg Vorbis chime -----------------------------------------------------

constexpr int CHIME_RATE = 22050;
constexpr int CHIME_SECONDS = 4;

std::vector<float> chimeSamples()
{
    std::vector<float> out(size_t(CHIME_RATE) * CHIME_SECONDS, 0.0f);
    // Four bell strikes (A minor arpeggio), each with inharmonic partials.
    static const double strikes[][2] = {{0.0, 440.0}, {0.5, 523.25}, {1.0, 659.25}, {1.5, 880.0}};
    static const double partials[][2] = {{1.0, 0.5}, {2.76, 0.2}, {5.4, 0.1}, {8.93, 0.05}};
    for (const auto& strike : strikes) {
        size_t start = size_t(strike[0] * CHIME_RATE);
        // Each strike rings on to the end of the buffer and is added to those before it, so the
        // notes overlap into a chord.
        for (size_t i = start; i < out.size(); ++i) {
            double t = double(i - start) / CHIME_RATE;
            double v = 0;
            // The higher a partial, the faster it dies: the decay rate is 1.8 per second for the
            // first and about 6.6 for the last. The highest one, 880 * 8.93 or about 7858 Hz,
            // stays below half the sample rate, so nothing folds back.
            for (const auto& partial : partials)
                v += std::sin(2 * PI * strike[1] * partial[0] * t) * partial[1] * std::exp(-t * (1.2 + partial[0] * 0.6));
            out[i] += float(v * 0.45);
        }
    }
    return out;
}

// With force, libogg gives out what it holds even if a page is only partly full; without it, a
// page comes once enough data has gathered. The page points into the stream's own memory, so its
// bytes are copied before the next call.
bool flushPages(ogg_stream_state* stream, cBytes& b, bool force)
{
    ogg_page page;
    while (force ? ogg_stream_flush(stream, &page) : ogg_stream_pageout(stream, &page)) {
        b.insert(b.end(), page.header, page.header + page.header_len);
        b.insert(b.end(), page.body, page.body + page.body_len);
    }
    return true;
}

cBytes writeChime()
{
    std::vector<float> samples = chimeSamples();
    cBytes b;
    vorbis_info info;
    vorbis_info_init(&info);
    // The list is still empty here, and writeFile takes that as failure.
    if (vorbis_encode_init_vbr(&info, 1, CHIME_RATE, 0.1f) != 0)
        return b;
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "TITLE", "Tessary chime");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x7E55A121);   // a fixed serial number: the same file every run

    ogg_packet header, headerComment, headerCode;
    // The three headers must enter the stream in this order, before any audio: a decoder needs the
    // last one, with the codebooks, to read the first audio packet.
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    // Forced, because Ogg Vorbis requires the audio to begin on a fresh page after the headers.
    flushPages(&stream, b, true);

    size_t at = 0;
    const size_t chunk = 1024;
    for (;;) {
        // Drops to 0 once all samples are handed over. The 88200 samples take 86 full chunks and
        // one of 136; the pass after that only ends the stream.
        size_t n = std::min(chunk, samples.size() - at);
        if (n == 0) {
            // A count of 0 tells the encoder that the input is over. It then releases the samples
            // it still holds and marks the final packet, so the blocks below must be drained once
            // more before the loop ends.
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, int(n));
            std::memcpy(buffer[0], samples.data() + at, n * sizeof(float));
            vorbis_analysis_wrote(&dsp, int(n));
            at += n;
        }
        // The encoder works in blocks of its own size, so one chunk may yield no block or several.
        // All that are ready are taken before more input goes in.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                flushPages(&stream, b, false);
            }
        }
        if (n == 0)
            break;
    }
    flushPages(&stream, b, true);
    // Cleared in the reverse order of set-up: the block depends on dsp, and dsp on info, so info
    // goes last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return b;
}

// --- pictures -------------------------------------------------------------------

struct cPicture {
    int width, height, channels;   // 3: RGB, 4: RGBA
    std::vector<uint8_t> pixels;   // top row first, red first
    cPicture(int w, int h, int c) : width(w), height(h), channels(c), pixels(size_t(w * h * c)) {}
    // Rows lie one after another without padding. In a 64-pixel-wide RGB picture, at(1, 2) is byte
    // (2 * 64 + 1) * 3 = 387. Coordinates are not checked.
    uint8_t* at(int x, int y) { return &pixels[size_t((y * width + x) * channels)]; }
};

// Out-of-range values are clamped, so callers may add up light freely. 0.5 becomes 127.5 and
// rounds to 128.
uint8_t byte(double v)
{
    return uint8_t(std::lround(std::fmax(0.0, std::fmin(1.0, v)) * 255.0));
}

// TGA, uncompressed true colour, bottom row first, blue-green-red(-alpha).
cBytes writeTGA(cPicture& p)
{
    // Header bytes left at zero mean no identification text and no colour map, so pixels start
    // right after byte 18.
    cBytes b(18, 0);
    b[2] = 2;
    b[12] = uint8_t(p.width);
    b[13] = uint8_t(p.width >> 8);
    b[14] = uint8_t(p.height);
    b[15] = uint8_t(p.height >> 8);
    b[16] = uint8_t(p.channels * 8);
    b[17] = p.channels == 4 ? 8 : 0;   // alpha bits; origin at the bottom left
    // The direction has to agree with the origin bit in b[17]: that bit is 0, for bottom left, so
    // the last row goes first. Changing just one of the two would flip the picture.
    for (int y = p.height - 1; y >= 0; --y) {
        for (int x = 0; x < p.width; ++x) {
            uint8_t* px = p.at(x, y);
            b.push_back(px[2]);
            b.push_back(px[1]);
            b.push_back(px[0]);
            if (p.channels == 4)
                b.push_back(px[3]);
        }
    }
    return b;
}

// libpng calls this with each piece of output. The pointer it hands back is the cBytes registered
// by png_set_write_fn, which must outlive the writing.
void appendToBytes(png_structp png, png_bytep data, size_t length)
{
    auto* b = static_cast<cBytes*>(png_get_io_ptr(png));
    b->insert(b->end(), data, data + length);
}

cBytes writePNG(cPicture& p)
{
    cBytes b;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // An error in a later libpng call jumps back to this line with a non-zero value. Testing info
    // first keeps png_jmpbuf away from a null png. The empty result drops any bytes gathered so
    // far.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &b, appendToBytes, nullptr);
    png_set_IHDR(png, info, uint32_t(p.width), uint32_t(p.height), 8,
                 p.channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < p.height; ++y)
        png_write_row(png, p.at(0, y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return b;
}

// A two-tone checkerboard with a soft bevel on each square.
cPicture checker()
{
    cPicture p(64, 64, 3);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            bool light = ((x / 16) + (y / 16)) % 2 == 0;
            // Distance to the nearest edge of the 16-pixel square. For x = 17 it is min(1, 14) =
            // 1, which is under 2, so that pixel belongs to the darker rim.
            int ex = std::min(x % 16, 15 - x % 16), ey = std::min(y % 16, 15 - y % 16);
            double bevel = std::min(ex, ey) < 2 ? 0.85 : 1.0;
            uint8_t* px = p.at(x, y);
            px[0] = byte((light ? 0.95 : 0.20) * bevel);
            px[1] = byte((light ? 0.75 : 0.25) * bevel);
            px[2] = byte((light ? 0.35 : 0.45) * bevel);
        }
    }
    return p;
}

// A round glow: white in the middle, fading to transparent (for additive use).
cPicture glow()
{
    cPicture p(64, 64, 4);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The half pixel measures from pixel centres, so the glow is symmetric about the
            // middle of the even-sized picture.
            double dx = (x + 0.5) / 32 - 1, dy = (y + 0.5) / 32 - 1;
            double r = std::sqrt(dx * dx + dy * dy);
            double a = std::pow(std::fmax(0.0, 1 - r), 2.2);
            uint8_t* px = p.at(x, y);
            // The colour stays bright where alpha reaches 0; the fade to nothing is in the alpha
            // channel alone.
            px[0] = byte(0.85 + 0.15 * a);
            px[1] = byte(0.75 + 0.25 * a);
            px[2] = 255;
            px[3] = byte(a);
        }
    }
    return p;
}

// A dusk sky: a vertical gradient with a band of stars, for backdrops and as
// a reflection map.
cPicture sky()
{
    cPicture p(256, 256, 3);
    cNoise noise;
    for (int y = 0; y < 256; ++y) {
        double t = y / 255.0;
        for (int x = 0; x < 256; ++x) {
            uint8_t* px = p.at(x, y);
            px[0] = byte(0.05 + 0.75 * t * t);
            px[1] = byte(0.05 + 0.30 * t * t);
            px[2] = byte(0.20 + 0.25 * t);
        }
    }
    for (int i = 0; i < 180; ++i) {
        // The noise can return exactly 1, so the factor is 127.9: 2 * 127.9 truncates to 255,
        // while 128 would give column 256, outside the row. The rows run from 0 to 150, which
        // keeps the stars in the darker upper part. The order of the calls is part of the result.
        int x = int((noise.next() + 1) * 127.9), y = int((noise.next() + 1) * 0.5 * 150);
        double bright = 0.5 + 0.5 * (noise.next() + 1) / 2;
        uint8_t* px = p.at(x, y);
        px[0] = px[1] = px[2] = byte(bright);
    }
    return p;
}

// The emblem: a ring with eight spokes on transparency.
cPicture emblem()
{
    cPicture p(128, 128, 4);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            double dx = (x + 0.5) / 64 - 1, dy = (y + 0.5) / 64 - 1;
            double r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx);
            double ring = std::exp(-std::pow((r - 0.78) / 0.07, 2));
            // The absolute cosine of four times the angle peaks eight times in a turn, and the
            // power of 40 narrows each peak to a thin spoke. Spokes weaken outwards and stop at
            // 0.72, short of the ring's centre line at 0.78.
            double spoke = r < 0.72 ? std::pow(std::fabs(std::cos(a * 4)), 40) * (1 - r) : 0;
            double core = std::exp(-std::pow(r / 0.18, 2));
            double v = std::fmin(1.0, ring + spoke + core);
            uint8_t* px = p.at(x, y);
            px[0] = byte(0.55 + 0.45 * v);
            px[1] = byte(0.80 + 0.20 * core);
            px[2] = byte(1.0);
            px[3] = byte(v);
        }
    }
    return p;
}

// The beacon model's skin: riveted steel panels with a hazard stripe.
cPicture panel()
{
    cPicture p(64, 64, 3);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            int px = x % 32, py = y % 32;
            double shade = 0.55 + 0.1 * ((x / 32 + y / 32) % 2);
            bool seam = px == 0 || py == 0;
            bool rivet = (px == 3 || px == 28) && (py == 3 || py == 28);
            // Sloping bands 6 pixels wide, on rows 26 to 37, so the stripe runs across the joint
            // between the upper and lower panels.
            bool stripe = y >= 26 && y < 38 && ((x + y) / 6) % 2 == 0;
            uint8_t* c = p.at(x, y);
            double r = shade, g = shade, b = shade * 1.08;
            if (stripe) {
                r = 0.95;
                g = 0.7;
                b = 0.1;
            }
            // Later tests win over earlier ones: the seam at row 32 stays dark across the stripe,
            // and rivets at rows 28 and 35 stay bright on it.
            if (seam)
                r = g = b = 0.25;
            if (rivet)
                r = g = b = 0.9;
            c[0] = byte(r);
            c[1] = byte(g);
            c[2] = byte(b);
        }
    }
    return p;
}

// The sync editor's document of the bundled demo (data/sync/demo.rocket), on
// the song's own rows (4 a beat, 64 a part): the captions fade in and out at
// every part change, the glow fades in at the start, the knot's colour
// drifts through parts 2 and 3, and the bloom flares on every beat of part 2.
cBytes writeSyncDocument()
{
    struct cKey {
        int row;
        double value;
        int curve;   // 0 step, 1 linear, 2 smooth, 3 ramp
    };
    std::vector<std::pair<std::string, std::vector<cKey>>> tracks;
    std::vector<cKey> alpha;
    for (int part = 1; part <= 6; ++part) {
        // A key's curve shapes the stretch up to the next key. In part 1 the value rises smoothly
        // from row 64 to 72, holds 0.85 until row 120, then eases to the 0 that part 2 sets at row
        // 128.
        alpha.push_back({64 * part, 0, 2});
        alpha.push_back({64 * part + 8, 0.85, 0});
        alpha.push_back({64 * part + 56, 0.85, 2});
    }
    tracks.push_back({"caption:alpha", alpha});
    tracks.push_back({"glow:fade", {{0, 0, 2}, {16, 0.6, 0}}});
    // One colour for every 32 rows from 64 to 192. The last equals the first, so the knot ends in
    // the colour it started with. Each component becomes a track of its own: knot.r, knot.g,
    // knot.b.
    const double knot[5][3] = {
        {0.95, 0.75, 0.3}, {1.0, 0.45, 0.35}, {0.95, 0.75, 0.3}, {0.5, 0.8, 1.0}, {0.95, 0.75, 0.3}};
    for (int c = 0; c < 3; ++c) {
        std::vector<cKey> keys;
        for (int k = 0; k < 5; ++k)
            keys.push_back({64 + 32 * k, knot[k][c], k < 4 ? 2 : 0});
        tracks.push_back({std::string("knot.") + "rgb"[c], keys});
    }
    std::vector<cKey> bloom;
    // Sixteen flares, at rows 64 to 124. Each drops smoothly from 2.6 to 1.5 over two rows and
    // holds there until the next beat jumps up again.
    for (int row = 64; row < 128; row += 4) {
        bloom.push_back({row, 2.6, 2});
        bloom.push_back({row + 2, 1.5, 0});
    }
    bloom.push_back({128, 1.8, 0});
    tracks.push_back({"bloom:strength", bloom});

    // 448 is seven parts of 64 rows, the length of the order table in writeModule.
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<sync rows=\"448\">\n<tracks>\n";
    for (const auto& track : tracks) {
        out += "<track name=\"" + track.first + "\">\n";
        for (const cKey& k : track.second) {
            char line[128];
            std::snprintf(line, sizeof line, "<key row=\"%d\" value=\"%g\" interpolation=\"%d\"/>\n", k.row, k.value,
                          k.curve);
            out += line;
        }
        out += "</track>\n";
    }
    out += "</tracks>\n<bookmarks>\n";
    for (int part = 1; part < 7; ++part)
        out += "<bookmark row=\"" + std::to_string(64 * part) + "\"/>\n";
    out += "</bookmarks>\n</sync>\n";
    return cBytes(out.begin(), out.end());
}

// --- the shader-site project -------------------------------------------------

// A string as JSON writes it: quotes, backslashes and line ends escaped.
std::string jsonString(const std::string& text)
{
    // Line ends are the one control character handled, so the text must not contain others, such
    // as tabs, which JSON forbids inside a string.
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += {'\\', c};
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + "\"";
}

// The bundled two-pass project, in the shader sites' export format: a
// Common tab with the path of a glowing head, a Buffer A that draws the head
// over its own previous frame, faded (a trail), and an Image pass that reads
// Buffer A and tones it down.
cBytes writeTrailProject()
{
    const char* common = R"(// Where the trail's head is at time t (in pixels of a frame of this size), and its colour.
vec2 headAt(float t, vec2 size)
{
    return size * (0.5 + vec2(0.38 * sin(1.3 * t), 0.34 * sin(2.1 * t + 0.7)));
}

vec3 headColour(float t)
{
    return 0.55 + 0.45 * cos(0.7 * t + vec3(0.0, 2.1, 4.2));
}
)";
    // The factor 1 - keep balances the fading: for a head that stands still the frames add up to 8
    // times its light at any frame rate. At 60 frames a second keep is about 0.959, and two such
    // frames fade as much as one at 30, about 0.920.
    const char* bufferA = R"(// The head over this pass's own last frame (iChannel0), faded by the time
// passed, so that the trail is as long at any frame rate.
void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    vec3 last = texture(iChannel0, fragCoord / iResolution.xy).rgb;
    float r = length(fragCoord - headAt(iTime, iResolution.xy)) / iResolution.y;
    float head = exp(-r * r / 0.0006);
    float keep = exp(-2.5 * iTimeDelta);
    fragColor = vec4(last * keep + head * headColour(iTime) * 8.0 * (1.0 - keep), 1.0);
}
)";
    // The curve takes 0 to 0 and approaches 1 for large sums, so a trail well above 1 is not cut
    // off flat.
    const char* image = R"(// Buffer A (iChannel0) on the screen, its sums eased so that the overlaps stay coloured.
void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    vec3 trail = texture(iChannel0, fragCoord / iResolution.xy).rgb;
    fragColor = vec4(1.0 - exp(-1.6 * trail), 1.0);
}
)";
    // One pass as the export lists it; every pass here reads Buffer A (id 4dXGR8) on channel 0.
    auto pass = [](const char* name, const char* type, const char* output, const char* code) {
        std::string inputs, outputs;
        // An empty output id marks the Common tab, which is shared code and not a drawn pass, so
        // both of its lists stay empty.
        if (*output) {
            inputs = R"({"id": "4dXGR8", "filepath": "/media/previz/buffer00.png", "type": "buffer", "channel": 0, )"
                     R"("sampler": {"filter": "linear", "wrap": "clamp", "vflip": "true", "srgb": "false", )"
                     R"("internal": "byte"}, "published": 1, "ctype": "buffer"})";
            outputs = std::string(R"({"id": ")") + output + R"(", "channel": 0})";
        }
        return "    {\"inputs\": [" + inputs + "], \"outputs\": [" + outputs + "], \"code\": " + jsonString(code) +
               ", \"name\": \"" + name + "\", \"description\": \"\", \"type\": \"" + type + "\"}";
    };
    std::string json = "{\"Shader\": {\n  \"ver\": \"0.1\",\n"
                       "  \"info\": {\"id\": \"trail0\", \"name\": \"trail\", \"username\": \"tessary\", "
                       "\"description\": \"A glowing head that leaves a trail: Buffer A feeds back its own last "
                       "frame, the Image pass shows it.\", \"tags\": [\"feedback\", \"multipass\"]},\n"
                       "  \"renderpass\": [\n";
    json += pass("Common", "common", "", common) + ",\n";
    // This output id must equal the input id inside the lambda, since that match is what connects
    // the passes. Buffer A names itself as its input and so reads its own previous frame.
    json += pass("Buffer A", "buffer", "4dXGR8", bufferA) + ",\n";
    json += pass("Image", "image", "4dfGRr", image) + "\n  ]\n}}\n";
    return cBytes(json.begin(), json.end());
}

} // namespace

// Outside the unnamed namespace, so that other source files can link to it. The caller supplies
// width * height * 3 bytes, top row first and without padding. The result is empty if libpng
// fails.
std::vector<uint8_t> pngOf(int width, int height, const uint8_t* rgb)
{
    cPicture p(width, height, 3);
    std::memcpy(p.pixels.data(), rgb, p.pixels.size());
    return writePNG(p);
}

int main(int argc, char** argv)
{
    // Exit status: 0 when all is written, 1 when something could not be made or written, 2 for
    // wrong arguments.
    if (argc == 3 && std::strcmp(argv[1], "--cases") == 0)
        return writeMediaCases(argv[2]) ? 0 : 1;
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_data <folder>\n       make_data --cases <folder>\n");
        return 2;
    }
    std::filesystem::path root = argv[1];
    // Named variables are needed because writeTGA and writePNG take their picture by non-const
    // reference, which cannot bind to a temporary.
    cPicture checkerPicture = checker(), glowPicture = glow(), skyPicture = sky(), emblemPicture = emblem(),
             panelPicture = panel(), radarPicture(128, 128, 3);
    signalFrame(0, 128, 128, radarPicture.pixels.data());
    // Each item is made and written only if those before it succeeded. After a failure the files
    // already written stay in the folder and the rest are not attempted.
    bool ok = writeFile(root / "music" / "tessary.xm", writeModule())
        && writeFile(root / "music" / "chime.ogg", writeChime())
        && writeFile(root / "textures" / "checker.tga", writeTGA(checkerPicture))
        && writeFile(root / "textures" / "glow.tga", writeTGA(glowPicture))
        && writeFile(root / "textures" / "sky.png", writePNG(skyPicture))
        && writeFile(root / "textures" / "emblem.png", writePNG(emblemPicture))
        && writeFile(root / "textures" / "panel.png", writePNG(panelPicture))
        && writeFile(root / "textures" / "radar.png", writePNG(radarPicture))
        && writeFile(root / "sync" / "demo.rocket", writeSyncDocument())
        && writeMediaData(root);
    ok = ok && writeFile(root / "shaders" / "trail.json", writeTrailProject());
    return ok ? 0 : 1;
}
