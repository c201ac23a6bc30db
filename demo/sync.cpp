// The sync command, params bound to tracks, and the editor link's side in
// the frame.
#include "demo/sync.h"

#include <strings.h>
#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "demo/demo.h"
#include "demo/vocabulary.h"
#include "fx/params.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/stream.h"
#include "sync/editor.h"

namespace {

// Strips blanks, tabs and line ends from both ends; text made of nothing else gives an empty
// string. parseBinding trims each piece and then each track name, so "{ a } , 1" reads as track a
// and the text 1.
std::string trim(const std::string& text)
{
    size_t a = text.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return std::string();
    size_t b = text.find_last_not_of(" \t\r\n");
    return text.substr(a, b - a + 1);
}

// Carries over the name, the params in order and, by recursion, the children, whose parent
// pointers lead to the new tags. The parent of the topmost copy is not set here. bindTag pairs the
// params of copy and original by index, so their order has to stay the same.
std::unique_ptr<cTag> copyTag(const cTag& tag)
{
    std::unique_ptr<cTag> copy(new cTag);
    std::memcpy(copy->name, tag.name, sizeof copy->name);
    for (const auto& param : tag.params)
        copy->addParam(param->name, param->value);
    for (const auto& child : tag.children) {
        std::unique_ptr<cTag> sub = copyTag(*child);
        sub->parent = copy.get();
        copy->children.push_back(std::move(sub));
    }
    return copy;
}

// The kinds a track's number can be written into; bindTag leaves params of other kinds unbound.
bool isNumeric(eValueKind kind)
{
    return kind == VALUE_INTEGER || kind == VALUE_FLAG || kind == VALUE_FLOAT || kind == VALUE_VEC3 ||
           kind == VALUE_VEC4;
}

// A whole file under data/ as bytes, within a budget; false with `error`.
bool readWhole(const std::string& path, size_t budget, std::string* bytes, std::string* error)
{
    // The type and size are checked before the file is opened: opening a pipe could block, and a
    // file over the budget would be read into memory first.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        *error = "not found";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = "not a regular file";
        return false;
    }
    if (uint64_t(info.st_size) > budget) {
        *error =
            std::to_string(info.st_size) + " bytes, more than the " + std::to_string(budget) + " a sync file may have";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    *bytes = all.str();
    // The size from stat is only a snapshot, and a file still being written can be longer by the
    // time it is read.
    if (bytes->size() > budget) {
        *error = "grew past the budget while read";
        return false;
    }
    return true;
}

// A track file name that stays inside data/sync/: no empty, "." or ".."
// segment (the file format keeps "." and "/" in names).
bool staysInside(const std::string& name)
{
    size_t start = 0;
    // The <= lets the loop see the empty segment behind a trailing slash: "a/" gives "a", then ""
    // at start 2, and is refused. An empty name and a leading slash are refused the same way, so
    // an absolute path never passes.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        std::string segment = name.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// The musical start "32b" (beats) or "3:16" (order:row): demo seconds.
bool readMusicalStart(const std::string& text, const cTimebase& base, double* seconds, std::string* error)
{
    char* end = nullptr;
    // With 8 rows a beat, "32b" is row 256, which secondsAt turns into seconds. A lone "b" leaves
    // an empty number that strtod would read as 0, hence the separate test for it.
    if (!text.empty() && (text.back() == 'b' || text.back() == 'B')) {
        std::string number = text.substr(0, text.size() - 1);
        double beat = std::strtod(number.c_str(), &end);
        if (number.empty() || *end || !std::isfinite(beat) || beat < 0) {
            *error = "'" + text + "' is not a beat from 0 up";
            return false;
        }
        *seconds = secondsAt(beat * base.rowsPerBeat, base);
        return true;
    }
    size_t colon = text.find(':');
    long order = std::strtol(text.c_str(), &end, 10);
    // A missing colon gives row -1. The second strtol moves end behind the row, so for "3:16" the
    // order is 3, the row is 16 and *end is the terminator.
    long row = colon == std::string::npos ? -1 : std::strtol(text.c_str() + colon + 1, &end, 10);
    if (colon == std::string::npos || *end || order < 0 || row < 0) {
        *error = "'" + text + "' is not ORDER:ROW";
        return false;
    }
    // A beat needs only rowsPerBeat, but an order and row can be found only in the list of rows
    // read from a module.
    if (base.rows.empty()) {
        *error = "'" + text + "' needs the rows of a module: <sync rows=\"music\">";
        return false;
    }
    int64_t index = moduleRowIndex(base, int32_t(order), int32_t(row));
    if (index < 0) {
        *error = "the song never plays order " + std::to_string(order) + ", row " + std::to_string(row);
        return false;
    }
    *seconds = secondsAt(double(index), base);
    return true;
}

}   // namespace

// The result tells whether the value is a binding at all, not whether it is well formed: true with
// a fault set means that braces were misused, and the pieces are then incomplete. "{a},0.5,{b}"
// gives track 0, the text 0.5 and track 1, with a and b appended to trackNames. These indices
// count within trackNames; bindTag exchanges them for the demo's own.
bool parseBinding(const char* value, cBoundParam* out, std::vector<std::string>* trackNames, std::string* fault)
{
    if (!std::strchr(value, '{'))
        return false;
    out->pieces.clear();
    std::string all = value;
    size_t start = 0;
    // As the loop runs while start equals the size, a trailing comma still makes a piece: "{a},"
    // gives track a and an empty text.
    while (start <= all.size()) {
        size_t end = all.find(',', start);
        if (end == std::string::npos)
            end = all.size();
        std::string part = trim(all.substr(start, end - start));
        cBoundParam::cPiece piece;
        if (!part.empty() && part.front() == '{') {
            // Looking for a second brace makes "{a}{b}" a fault rather than a track named "a}{b".
            // A lone "{" fails the test of its last character, so the size minus 2 below cannot
            // wrap around.
            if (part.back() != '}' || part.find('{', 1) != std::string::npos) {
                *fault = "\"" + part + "\" is not {TRACK}";
                return true;
            }
            std::string name = trim(part.substr(1, part.size() - 2));
            if (name.empty() || name.size() > SYNC_TRACK_NAME_MAX) {
                *fault = name.empty() ? "{} names no track" : "a track name longer than 4096 bytes";
                return true;
            }
            piece.track = int32_t(trackNames->size());
            trackNames->push_back(name);
        } else {
            if (part.find('{') != std::string::npos || part.find('}') != std::string::npos) {
                *fault = "\"" + part + "\" is not {TRACK}";
                return true;
            }
            // A literal piece keeps the track index it was constructed with; formatBound and
            // bindTag tell it from a track by that index being negative.
            piece.text = part;
        }
        out->pieces.push_back(piece);
        start = end + 1;
    }
    return true;
}

// Joins the pieces with commas and returns the length without writing a terminator, so callers
// pass one byte less than the buffer holds and end the text themselves. For a vec3, the pieces
// {a},0.5,{b} with a at 1.25 and b at 2 give "1.25,0.5,2". When space runs out, literal text is
// cut short, and a number that does not fit ends the output.
size_t formatBound(const cBoundParam& param, const float* values, char* out, size_t capacity)
{
    char* at = out;
    char* end = out + capacity;
    bool whole = param.kind == VALUE_INTEGER || param.kind == VALUE_FLAG;
    for (size_t i = 0; i < param.pieces.size(); ++i) {
        const cBoundParam::cPiece& piece = param.pieces[i];
        if (i > 0 && at < end)
            *at++ = ',';
        if (piece.track < 0) {
            size_t n = std::min(piece.text.size(), size_t(end - at));
            std::memcpy(at, piece.text.data(), n);
            at += n;
            continue;
        }
        float v = values[piece.track];
        std::to_chars_result r;
        if (whole) {
            // In the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5
            // becomes 4. Values beyond 32 bits are held at the range's ends before the cast, as
            // long may have only 32 bits.
            double rounded = std::nearbyint(double(v));
            long n = rounded > 2147483647.0 ? 2147483647L : rounded < -2147483648.0 ? -2147483647L - 1 : long(rounded);
            r = std::to_chars(at, end, n);
        } else {
            // to_chars ignores the locale, so the decimal mark is always a point and cannot be
            // mistaken for the comma between components.
            r = std::to_chars(at, end, v);
        }
        if (r.ec != std::errc())
            break;
        at = r.ptr;
    }
    return size_t(at - out);
}

// names, sources and values are parallel arrays, and the index returned here is what bound pieces
// store, so entries must not be reordered or removed. Names are compared with case. At the limit a
// new name gets -1 while known ones are still found. The new source stays null until
// refreshSources sees that the number of names has changed.
int32_t cDemoSync::trackIndex(const std::string& name)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return int32_t(i);
    if (names.size() >= SYNC_TRACKS_MAX)
        return -1;
    names.push_back(name);
    sources.push_back(nullptr);
    values.push_back(0.0f);
    return int32_t(names.size() - 1);
}

// --- the sync command --------------------------------------------------------

int fDemo::syncTag(cTag* tag)
{
    // The tag is read into a fresh object, so a second sync command starts from the defaults
    // instead of inheriting settings of the first.
    cDemoSync fresh;
    fresh.declared = true;
    fresh.tag = tag;
    bool rpbGiven = false;
    for (const auto& param : tag->params) {
        const char* v = param->value;
        double number = std::atof(v);
        if (strcasecmp(param->name, "file") == 0) {
            fresh.file = v;
        } else if (strcasecmp(param->name, "tracks") == 0) {
            fresh.prefix = v;
            fresh.prefixGiven = true;
        } else if (strcasecmp(param->name, "rows") == 0) {
            fresh.musicRows = strcasecmp(v, "music") == 0;
        } else if (strcasecmp(param->name, "bpm") == 0 || strcasecmp(param->name, "rpb") == 0 ||
                   strcasecmp(param->name, "bar") == 0) {
            // Written as !(number > 0) so that NaN is refused too. Text that is no number reads as
            // 0 through atof and ends here as well.
            if (!(number > 0) || !std::isfinite(number) || number > 1e6) {
                diagnostics().warn(tag, param.get(), "<sync> %s=\"%s\" is not a number above 0: the default stays",
                                   param->name, shown(v).c_str());
                continue;
            }
            if (strcasecmp(param->name, "bpm") == 0)
                fresh.base.bpm = number;
            else if (strcasecmp(param->name, "rpb") == 0)
                fresh.base.rowsPerBeat = number, rpbGiven = true;
            else
                fresh.base.beatsPerBar = number;
        } else if (strcasecmp(param->name, "offset") == 0) {
            // Unlike the tempo values, an offset may be 0 or negative; only infinities and NaN are
            // refused.
            if (!std::isfinite(number)) {
                diagnostics().warn(tag, param.get(), "<sync> offset=\"%s\" is not a number: 0 stays", shown(v).c_str());
                continue;
            }
            fresh.base.offset = number;
            fresh.offsetGiven = true;
        }
    }
    // Decided after the loop, so the order of rows and rpb in the tag does not matter. With 4 rows
    // a beat, beat 32 is row 128.
    if (fresh.musicRows && !rpbGiven)
        fresh.base.rowsPerBeat = 4;
    // The bindings made so far follow the new tracks.
    fresh.names = std::move(sync->names);
    // The names keep their order, so the indices inside the moved targets stay valid. The sources
    // cannot be kept: they may point into the old object's fileTracks or trackFiles, which the
    // assignment below replaces.
    fresh.sources.assign(fresh.names.size(), nullptr);
    fresh.values.assign(fresh.names.size(), 0.0f);
    fresh.targets = std::move(sync->targets);
    fresh.copies = std::move(sync->copies);
    *sync = std::move(fresh);
    // The order counts: prepareSync may replace the timebase with a module's rows, and the events
    // are placed by the timebase that results. prepareSync retimes them itself only when it found
    // rows, so a plain bpm needs the call here.
    readSyncFile(true);
    prepareSync();
    retimeEvents();
    return 0;
}

// Everything is read into locals and stored only on success, so a reload that meets a broken file
// leaves the earlier tracks playing. The flag first only selects how a failure is reported.
void fDemo::readSyncFile(bool first)
{
    cDemoSync& s = *sync;
    if (s.file.empty())
        return;
    char path[DATA_PATH_MAX + 1];
    std::string name = s.file;
    if (!resolveDataPath(name.c_str(), path)) {
        diagnostics().error(s.tag, s.tag ? s.tag->findParam("file") : nullptr, "sync file name too long");
        return;
    }
    std::string bytes, error;
    std::vector<cSyncTrack> tracks;
    bool read = readWhole(path, SYNC_DOCUMENT_BUDGET, &bytes, &error) &&
                readSyncDocument(bytes.data(), bytes.size(), &tracks, &error);
    if (!read) {
        getLog()->print("ERROR sync: %s: %s", path, error.c_str());
        const cTagParam* param = s.tag ? s.tag->findParam("file") : nullptr;
        if (first)
            diagnostics().error(s.tag, param, "sync file %s is not read: %s; its tracks are 0", path, error.c_str());
        else
            std::fprintf(stderr, "tessary: sync file %s is not read again: %s; the tracks stay\n", path, error.c_str());
        return;
    }
    getLog()->print("sync: %s: %u tracks", path, unsigned(tracks.size()));
    s.fileTracks = std::move(tracks);
    // The old key lists are gone, so every pointer in sources may be stale. This value differs
    // from the 0 that refreshSources uses without an editor, which makes it look up all names
    // again. Code that reads sources has to call refreshSources first, as evaluateTracks and
    // saveTracks do.
    s.sourcesFor = ~uint64_t(0);
}

// Empty when there is no sync command, when it names no file, or when the name does not resolve to
// a path.
std::string fDemo::syncFilePath() const
{
    char path[DATA_PATH_MAX + 1];
    if (!sync->declared || sync->file.empty() || !resolveDataPath(sync->file.c_str(), path))
        return std::string();
    return path;
}

// Timebase and bindings stay as they are; the new keys are picked up by the next refreshSources.
void fDemo::reloadSyncTracks()
{
    readSyncFile(false);
}

// May be called at any time and as often as needed: it does its work once, at the first call that
// finds a music effect. syncTag can run before the effects exist, which is why sortEvents and
// musicalStart call it again.
void fDemo::prepareSync()
{
    cDemoSync& s = *sync;
    if (!s.musicRows || s.musicRead)
        return;
    cEffect* music = nullptr;
    for (uint32_t i = 0; i < effectCount && !music; ++i)
        if (effects[i] && strcasecmp(effects[i]->type, "musicplay") == 0)
            music = effects[i];
    if (!music)
        return;   // asked again once the effects are loaded
    // Set before the file is read, so music that cannot be used is warned about once and not on
    // each later call.
    s.musicRead = true;
    const char* file = nullptr;
    float start = 0;
    if (cEffectParams* table = declaredParams(music))
        for (uint32_t i = 0; i < table->count; ++i) {
            const cEffectParam* p = table->params ? table->params[i] : nullptr;
            if (p && p->name && p->type == FX_PARAM_TEXT && strcasecmp(p->name, "file") == 0)
                file = p->value.text;
            if (p && p->name && p->type == FX_PARAM_FLOAT && strcasecmp(p->name, "start") == 0)
                start = p->value.f;
        }
    std::string error = "its music names no file";
    std::vector<cModuleRow> rows;
    if (file && *file) {
        // The rows are taken from the bytes while data is still in scope, as it holds the handle
        // they are read through.
        cDataFile data(file);
        const char* bytes = static_cast<const char*>(data.handle);
        rows = bytes && data.size > 0 ? moduleRows(bytes, size_t(data.size), &error) : rows;
        if (!bytes || data.size <= 0)
            error = std::string("music ") + file + " is not found";
    }
    // base.rows stays as it was, so secondsAt and rowAt go on counting by bpm and rowsPerBeat.
    if (rows.empty()) {
        diagnostics().warn(s.tag, s.tag ? s.tag->findParam("rows") : nullptr,
                           "<sync rows=\"music\">: %s; the rows follow bpm and rpb", error.c_str());
        return;
    }
    s.base.rows = std::move(rows);
    // An offset in the sync tag wins over the start of the music.
    if (!s.offsetGiven)
        s.base.offset = start;
    getLog()->print("sync: %u rows of %s", unsigned(s.base.rows.size()), file);
    retimeEvents();
}

// Computes each time anew from the stored beat or row and not from the previous time, so it can
// run after any change of the timebase. With 8 rows a beat, an event at beat 4 lands on row 32.
// Events placed by time have both fields negative and are passed over. The list is not put in
// order again here; sortEvents does that.
void fDemo::retimeEvents()
{
    for (uint32_t i = 0; i < eventCount; ++i) {
        cEvent* event = events[i];
        if (!event || (event->beat < 0 && event->row < 0))
            continue;
        double row = event->row >= 0 ? event->row : event->beat * sync->base.rowsPerBeat;
        double at = secondsAt(row, sync->base);
        // Held at 0 from below because a negative time marks a key trigger, which update() skips.
        // An offset can move an early beat before the start.
        event->time = at > 0 && std::isfinite(at) ? float(at) : 0.0f;
    }
}

// Without a sync command the outputs are left untouched, and editKey falls back to steps of one
// second.
bool fDemo::syncPosition(double* row, double* beat) const
{
    if (!sync->declared)
        return false;
    *row = rowAt(time, sync->base);
    *beat = *row / sync->base.rowsPerBeat;
    return true;
}

bool fDemo::musicalStart(const std::string& text, double* seconds, std::string* error)
{
    // A start such as "3:16" needs the module's rows, which can be read only once the music effect
    // exists, so another attempt is made here.
    prepareSync();
    if (!sync->declared) {
        *error = "'" + text + "' needs a <sync> in the demo";
        return false;
    }
    return readMusicalStart(text, sync->base, seconds, error);
}

// Moves by a length from the current row and does not snap to a beat. One bar back from row 100,
// with 4 beats a bar and 8 rows a beat, is row 68. The result can lie before 0; editKey raises it
// to 0.
double fDemo::syncStep(int direction, bool bar) const
{
    double beats = double(direction) * (bar ? sync->base.beatsPerBar : 1.0);
    double row = rowAt(time, sync->base) + beats * sync->base.rowsPerBeat;
    return secondsAt(row, sync->base);
}

// Only warns; the events keep their times from the default timebase. eventTag leaves at most one
// of beat and row at 0 or above, so testing beat is enough to name the param.
void fDemo::checkSyncUse()
{
    if (sync->declared)
        return;
    for (uint32_t i = 0; i < eventCount; ++i)
        if (events[i] && (events[i]->beat >= 0 || events[i]->row >= 0))
            diagnostics().warn(events[i]->tag, events[i]->tag->findParam(events[i]->beat >= 0 ? "beat" : "row"),
                               "<event> placed by %s in a demo without a <sync>: it follows 120 bpm and 8 rows a beat",
                               events[i]->beat >= 0 ? "beat" : "row");
}

// --- bindings -----------------------------------------------------------------

const std::vector<cTrackKey>* fDemo::trackSource(const std::string& name)
{
    // The first match wins: the editor once it has answered, then the sync file, then a track's
    // own file. The result points into the storage of whichever holds the keys, so it is good only
    // until that storage changes.
    cDemoSync& s = *sync;
    if (launch.editor && launch.editor->answered())
        if (const std::vector<cTrackKey>* keys = launch.editor->keys(name))
            return keys;
    for (const cSyncTrack& track : s.fileTracks)
        if (track.name == name)
            return &track.keys;
    // Single track files are consulted when the tag gives tracks, or when it names no sync file at
    // all.
    if (!s.declared || (!s.prefixGiven && !s.file.empty()))
        return nullptr;
    auto known = s.trackFiles.find(name);
    if (known != s.trackFiles.end())
        return &known->second;
    std::string fileName = trackFileName(s.prefix, name);
    if (!staysInside(fileName))
        return nullptr;
    std::string path = "data/sync/" + fileName;
    std::string bytes, error;
    std::vector<cTrackKey> keys;
    struct stat info;
    // A missing file is neither reported nor remembered, so a later lookup can find one written
    // since.
    if (::stat(path.c_str(), &info) != 0)
        return nullptr;
    // A file that exists but does not read leaves an empty key list in the cache; later lookups
    // return that list and do not read or log again.
    if (!readWhole(path, SYNC_TRACK_FILE_BUDGET, &bytes, &error) ||
        !readTrackFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &keys, &error)) {
        getLog()->print("ERROR sync: %s: %s", path.c_str(), error.c_str());
        std::fprintf(stderr, "tessary: track file %s is not read: %s; the track is 0\n", path.c_str(), error.c_str());
        s.trackFiles[name];   // refused once
        return nullptr;
    }
    return &(s.trackFiles[name] = std::move(keys));
}

void fDemo::refreshSources()
{
    // Two things make the pointers out of date: storage that moved, seen by the generation, and
    // names added since. Without an editor, a fourth name after three found ones looks up index 3
    // only, while a reloaded sync file starts again from 0.
    cDemoSync& s = *sync;
    uint64_t generation = launch.editor ? launch.editor->generation() : 0;
    if (s.sourcesFor == generation && s.sourcesFound == s.names.size())
        return;
    // New names are asked of the editor first: asking moves its storage.
    if (launch.editor && s.wantedCount != s.names.size()) {
        launch.editor->want(s.names);
        s.wantedCount = s.names.size();
        generation = launch.editor->generation();
    }
    // All found again when the tracks' storage changed, else the new ones.
    size_t from = s.sourcesFor == generation ? s.sourcesFound : 0;
    s.sourcesFor = generation;
    for (size_t i = from; i < s.names.size(); ++i)
        s.sources[i] = trackSource(s.names[i]);
    s.sourcesFound = s.names.size();
}

void fDemo::evaluateTracks()
{
    // Fills values for the current time, with 0 for a track that has no source. The row may be
    // fractional. formatBound reads the values by the index stored in each piece.
    cDemoSync& s = *sync;
    refreshSources();
    double row = rowAt(time, s.base);
    for (size_t i = 0; i < s.names.size(); ++i) {
        const std::vector<cTrackKey>* keys = s.sources[i];
        s.values[i] = keys ? trackValue(keys->data(), keys->size(), row) : 0.0f;
    }
}

// Records which params of a tag follow tracks and returns the tag to dispatch now: the given one
// when it binds nothing, else a copy with the current numbers filled in. With an effect the target
// is found by its pointer; with a null effect it is a camera, found by name without regard to
// case. What is recorded here is what applyBindings replays each frame.
cTag* fDemo::bindTag(cTag* tag, cEffect* effect, const std::string& camera)
{
    cDemoSync& s = *sync;
    cEffectParams* table = effect ? declaredParams(effect) : nullptr;
    const cCommand* cameraWords = effect ? nullptr : findCommand("camera");
    cBoundTarget* target = nullptr;
    for (cBoundTarget& t : s.targets)
        if (effect ? t.effect == effect : (!t.effect && strcasecmp(t.camera.c_str(), camera.c_str()) == 0))
            target = &t;
    bool bound = false;
    for (const auto& param : tag->params) {
        // A param given again, plainly or bound, ends its earlier binding.
        if (target)
            for (size_t i = 0; i < target->params.size(); ++i)
                if (strcasecmp(target->params[i].name.c_str(), param->name) == 0) {
                    target->params.erase(target->params.begin() + long(i));
                    break;
                }
        if (!std::strchr(param->value, '{'))
            continue;
        // The kind the param reads as: declared by the effect, or the camera
        // command's word; an effect without a table takes numbers.
        eValueKind kind = VALUE_FLOAT;
        // An effect that declares no params accepts any name, read as a single float.
        bool known = !effect || !table || table->count == 0;
        if (effect && table)
            for (uint32_t i = 0; i < table->count; ++i) {
                const cEffectParam* p = table->params ? table->params[i] : nullptr;
                if (!p || !p->name)
                    continue;
                size_t length = std::strlen(p->name);
                // An exact name wins wherever it stands in the table: the family test runs only
                // while nothing is known, and a later exact match overwrites its kind. For "u_*"
                // the first two characters are compared, so "u_tint" belongs to it.
                if (strcasecmp(p->name, param->name) == 0) {
                    kind = effectParamKind(p->type);
                    known = true;
                } else if (!known && length > 0 && p->name[length - 1] == '*' &&
                           strncasecmp(p->name, param->name, length - 1) == 0) {
                    // A family of params ("u_*": a shader's uniforms) holds
                    // up to four numbers, whatever type it is listed with.
                    kind = VALUE_VEC4;
                    known = true;
                }
            }
        if (cameraWords) {
            known = false;
            for (const cWord& w : cameraWords->params)
                if (strcasecmp(w.name, param->name) == 0) {
                    kind = w.kind;
                    known = true;
                }
        }
        if (!known || !isNumeric(kind))
            continue;   // text params are never bound; unknown ones were warned about
        cBoundParam boundParam;
        boundParam.name = param->name;
        boundParam.kind = kind;
        std::vector<std::string> trackNames;
        std::string fault;
        if (!parseBinding(param->value, &boundParam, &trackNames, &fault))
            continue;
        if (!fault.empty())
            continue;   // the vocabulary's check tells what the value is
        // Surplus components are reported but stay bound, and formatBound writes them out all the
        // same.
        size_t components = kind == VALUE_VEC4 ? 4 : kind == VALUE_VEC3 ? 3 : 1;
        if (boundParam.pieces.size() > components)
            diagnostics().warn(tag, param.get(), "%s=\"%s\" has %u components, %s reads %u", param->name,
                               shown(param->value).c_str(), unsigned(boundParam.pieces.size()), valueKindText(kind),
                               unsigned(components));
        bool over = false;
        for (cBoundParam::cPiece& piece : boundParam.pieces) {
            if (piece.track < 0)
                continue;
            const std::string& name = trackNames[size_t(piece.track)];
            // Exchanges the index within trackNames for the demo's own, which evaluateTracks
            // fills. The name is fetched first because the old index is overwritten here.
            piece.track = s.trackIndex(name);
            if (piece.track < 0) {
                diagnostics().warn(tag, param.get(), "track \"%s\" is not bound: a demo binds at most %u tracks",
                                   shown(name.c_str()).c_str(), unsigned(SYNC_TRACKS_MAX));
                // The whole param is given up: a piece left with a negative track would be written
                // as literal text. Names it registered before the limit was met stay registered.
                over = true;
                break;
            }
            // With an editor attached a track may still arrive from there, so its absence is not
            // reported.
            if (!launch.editor && !trackSource(name))
                diagnostics().warn(tag, param.get(), "track \"%s\" is in no sync file%s: it stays 0",
                                   shown(name.c_str()).c_str(), s.declared ? "" : " (the demo has no <sync>)");
        }
        if (over)
            continue;
        if (!target) {
            s.targets.emplace_back();
            target = &s.targets.back();
            target->effect = effect;
            target->camera = camera;
            // The tag lives on the heap, so its address holds even when the vector of targets
            // grows and moves its elements.
            target->tag.reset(new cTag);
        }
        target->params.push_back(std::move(boundParam));
        bound = true;
    }
    // The tag replaced the last binding of this target with plain values; keeping it would
    // configure the effect or camera each frame with nothing to set.
    if (target && target->params.empty()) {
        for (size_t i = 0; i < s.targets.size(); ++i)
            if (&s.targets[i] == target) {
                s.targets.erase(s.targets.begin() + long(i));
                break;
            }
        target = nullptr;
    }
    if (target) {
        target->source = tag;
        // The frame's tag: the target's name, then each bound param.
        cTag& frameTag = *target->tag;
        // Rebuilt in full so that its params stand in the order of target->params, as
        // applyBindings pairs the two by index. A camera has its name in front, which shifts the
        // rest by one.
        frameTag.params.clear();
        std::strncpy(frameTag.name, effect ? effect->name : "camera", sizeof frameTag.name - 1);
        if (!effect)
            frameTag.addParam("name", camera.c_str());
        for (const cBoundParam& p : target->params)
            frameTag.addParam(p.name.c_str(), "");
    }
    if (!bound)
        return tag;
    // The tag as dispatched now: a copy that lives as long as the demo, with
    // the values at the current row in place of the bindings.
    std::unique_ptr<cTag>& copy = s.copies[tag];
    // One copy for each source tag, reused when a replayed event dispatches that tag again, so
    // scrubbing does not pile up copies.
    if (!copy)
        copy = copyTag(*tag);
    evaluateTracks();
    // Only bound params are overwritten. Those the tag gives as plain values lost any earlier
    // binding in the loop above, so they match nothing and keep their text.
    for (size_t i = 0; i < tag->params.size() && i < copy->params.size(); ++i)
        for (const cBoundParam& p : target->params)
            if (strcasecmp(p.name.c_str(), tag->params[i]->name) == 0) {
                cTagParam& out = *copy->params[i];
                size_t n = formatBound(p, s.values.data(), out.value, sizeof out.value - 1);
                out.value[n] = 0;
            }
    return copy.get();
}

cTag* fDemo::bindCameraTag(cTag* tag)
{
    const char* name = nullptr;
    tag->getString("name", &name);
    bool binds = false;
    for (const auto& param : tag->params)
        binds = binds || std::strchr(param->value, '{');
    // A named camera goes on to bindTag even without a brace in its values, because plain values
    // have to end bindings made by earlier tags.
    if (!binds && !name)
        return tag;
    if (tag->findParam("mode")) {
        if (binds)
            diagnostics().warn(tag, nullptr,
                               "<camera> with a mode does not follow tracks: its {TRACK} values read as 0");
        return tag;
    }
    if (!name)
        return tag;
    return bindTag(tag, nullptr, name);
}

// Takes an effect out of the per-frame work so that applyBindings does not call one that is gone.
// bindTag keeps one target for each effect, so the first match is enough. The argument must not be
// null: camera targets carry a null effect and would match.
void fDemo::forgetBound(const cEffect* effect)
{
    std::vector<cBoundTarget>& targets = sync->targets;
    for (size_t i = 0; i < targets.size(); ++i)
        if (targets[i].effect == effect) {
            targets.erase(targets.begin() + long(i));
            return;
        }
}

// update() calls this twice in a frame, first for effects and then for cameras. The tracks are
// evaluated in the first call only, so both see the same row, and the order of the calls must
// stay.
void fDemo::applyBindings(bool cameras)
{
    cDemoSync& s = *sync;
    if (s.targets.empty())
        return;
    if (!cameras)
        evaluateTracks();   // once a frame, for both
    for (size_t i = 0; i < s.targets.size(); ++i) {
        cBoundTarget& target = s.targets[i];
        if ((target.effect == nullptr) != cameras)
            continue;
        cTag* tag = target.tag.get();
        size_t first = target.effect ? 0 : 1;   // a camera's tag starts with its name
        for (size_t p = 0; p < target.params.size() && first + p < tag->params.size(); ++p) {
            cTagParam& out = *tag->params[first + p];
            size_t n = formatBound(target.params[p], s.values.data(), out.value, sizeof out.value - 1);
            out.value[n] = 0;
        }
        if (cEffect* effect = target.effect) {
            cDiagnosticScope scope(target.source, effect);
            callEffect(effect, "configure", [&] { effect->configure(tag); });
        } else {
            cameraTag(tag);
        }
        // Configuring an effect or a camera can end with the window closed, and the remaining
        // targets are then left alone.
        if (!hasContext())
            return;
    }
}

// --- the editor ---------------------------------------------------------------

void fDemo::pollEditor()
{
    // frame() calls this before it reads the paused flag, so a pause takes effect in the same
    // frame. A seek runs a whole frame of its own through seekTo and can close the window, hence
    // the test of the context in frame() afterwards.
    cSyncEditor* editor = launch.editor;
    if (!editor)
        return;
    bool wasConnected = editor->connected();
    std::vector<cSyncEvent> happened;
    editor->poll(getTickCount(), &happened);
    if (!wasConnected && editor->connected() && launch.edit)
        launch.edit->paused = true;   // an editor that connects takes the clock
    refreshSources();
    for (const cSyncEvent& event : happened) {
        switch (event.kind) {
        case SYNC_SEEK:
            sync->lastRow = event.row;
            if (hasContext())
                seekTo(float(secondsAt(double(event.row), sync->base)));
            break;
        case SYNC_PAUSE:
            if (launch.edit)
                launch.edit->paused = event.paused;
            break;
        case SYNC_SAVE:
            saveTracks();
            break;
        default:
            break;
        }
    }
}

void fDemo::tellEditor()
{
    if (!launch.editor || !launch.editor->connected())
        return;
    // The small addition makes up for rounding in the time: a row computed as 15.9999995 is sent
    // as 16, not 15. Times before the first row are sent as row 0.
    int32_t row = int32_t(std::floor(rowAt(time, sync->base) + 1e-6));
    if (row < 0)
        row = 0;
    launch.editor->sendRow(row);
}

void fDemo::saveTracks()
{
    cDemoSync& s = *sync;
    std::string prefix = s.prefixGiven ? s.prefix : "sync";
    ::mkdir("data", 0777);
    ::mkdir("data/sync", 0777);
    unsigned saved = 0;
    // The pointers in sources are followed below, so they have to be current first.
    refreshSources();
    for (size_t i = 0; i < s.names.size(); ++i) {
        std::string fileName = trackFileName(prefix, s.names[i]);
        std::string path = "data/sync/" + fileName;
        if (!staysInside(fileName)) {
            getLog()->print("ERROR sync: track \"%s\" not saved: its file name leaves data/sync/", s.names[i].c_str());
            continue;
        }
        // Static, so the reference below has something lasting to refer to when a track has no
        // source; such a track is saved without keys.
        static const std::vector<cTrackKey> none;
        const std::vector<cTrackKey>& keys = s.sources[i] ? *s.sources[i] : none;
        std::string bytes = trackFileBytes(keys);
        // Written beside the target and then renamed over it, so a failed write leaves the
        // previous track file whole.
        std::string temporary = path + ".new";
        FILE* out = std::fopen(temporary.c_str(), "wb");
        bool written = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        // fclose stands before written in the condition so that the file is closed even after a
        // short write. Its own result counts too, as buffered bytes may fail only when they are
        // flushed.
        written = out && std::fclose(out) == 0 && written;
        if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
            std::remove(temporary.c_str());
            getLog()->print("ERROR sync: %s is not written", path.c_str());
            std::fprintf(stderr, "tessary: track file %s is not written\n", path.c_str());
            continue;
        }
        saved += 1;
    }
    getLog()->print("sync: %u tracks saved as data/sync/%s_*.track", saved, prefix.c_str());
}
