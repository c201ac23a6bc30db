// sync.h - a demo's sync tracks: the `sync` command's timebase and track
// files, the params bound to tracks, and the editor's keys over them.
//
// A numeric param written with `{NAME}` components follows track NAME: the
// tag that binds it is dispatched with the values at the current row, and
// every frame, once the clock has moved and before the effects update, the
// bound params are dispatched again with the values at the new row, through
// the same configure (or camera command) a script tag goes through; a
// camera's after its path has moved it, so that the track wins. A later
// tag that gives the param a plain value ends its binding.
//
// Track values come from the editor while one has answered in this run,
// else from the sync file (`file`), else from the binary track files
// (`tracks`); a track none of them holds is 0 and is warned about at the
// tag that binds it. Everything here is a function of the demo time, so an
// offline render shows the same frames however it is split. One thread.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "script/diagnostics.h"
#include "sync/files.h"
#include "sync/track.h"

class cEffect;
class cTag;
class cTagParam;
class cSyncEditor;

// One param that follows tracks: its components, each a literal or a track.
struct cBoundParam {
    std::string name;
    eValueKind kind = VALUE_FLOAT;
    struct cPiece {
        std::string text;     // a literal component
        int32_t track = -1;   // the bound track's index, or -1
    };
    std::vector<cPiece> pieces;
};

// What bound params are dispatched to: an effect, or a camera by name.
struct cBoundTarget {
    cEffect* effect = nullptr;
    std::string camera;
    const cTag* source = nullptr;   // the latest tag that bound a param here
    std::vector<cBoundParam> params;
    std::unique_ptr<cTag> tag;   // the frame's tag: the bound params' values
};

struct cDemoSync {
    bool declared = false;       // a sync command ran
    const cTag* tag = nullptr;   // the sync command
    cTimebase base;
    bool musicRows = false;   // rows="music": a module's rows, once read
    bool musicRead = false;
    bool offsetGiven = false;
    std::string file;              // data/sync/... of the document, or ""
    std::string prefix = "sync";   // of the binary track files
    bool prefixGiven = false;
    std::vector<cSyncTrack> fileTracks;                         // from the document
    std::map<std::string, std::vector<cTrackKey>> trackFiles;   // from binary files, by name

    std::vector<std::string> names;                       // the bound tracks, in the order bound
    std::vector<const std::vector<cTrackKey>*> sources;   // each name's keys, or null
    std::vector<float> values;
    uint64_t sourcesFor = ~uint64_t(0);   // the editor generation the sources were found for
    size_t sourcesFound = 0;              // names whose source was looked for
    size_t wantedCount = ~size_t(0);      // names the editor was last told of
    std::vector<cBoundTarget> targets;
    std::map<const cTag*, std::unique_ptr<cTag>> copies;   // bound script tags, with values in

    int32_t lastRow = -1;   // the whole row last sent to the editor

    // The index of a track name, added at the end when new; -1 past
    // SYNC_TRACKS_MAX tracks.
    int32_t trackIndex(const std::string& name);
};

// A param value's binding: false when it holds no `{`; else the pieces, or
// the fault of a malformed binding in `fault`.
bool parseBinding(const char* value, cBoundParam* out, std::vector<std::string>* trackNames, std::string* fault);

// The value text of a bound param with the tracks' values: floats in their
// shortest exact form, integers and flags rounded. Appends to `out` up to
// `capacity` characters and returns the length.
size_t formatBound(const cBoundParam& param, const float* values, char* out, size_t capacity);
