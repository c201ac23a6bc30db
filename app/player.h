// player.h - plays the demo tags of a script, and with --watch keeps one
// window across reloads.
//
// Call order: construct with the options; run(script) plays every top-level
// demo tag in order, each through a fresh demo object destroyed before the
// next (so a plain run opens and closes a window per demo tag, as always).
//
// With watch on, the script, every file it includes, every data file the
// demos load and every effect library they load are watched. After a change
// has been quiet for 100 ms the script is read again. If it reads, the
// running demo leaves its loop, a new demo object takes over its window and
// GL context, is built from the new script's demo tag of the same place and
// goes on at the same demo time (as --start would begin it there), and the
// old object is destroyed. If it does not read, the old demo plays on and
// the error shows in the log, on the console and in the window title; the
// next save tries again; so does a script that reads but holds no demo
// tag. Effect libraries are loaded from fresh copies, so a rebuilt library
// loads anew; each is first loaded in a process of its own (probeLibrary),
// and one that is missing, is no effect library, crashes or hangs as it
// loads fails the reload with a line that says which.
//
// With edit on (--edit), the time-control keys act and the title shows the
// demo's name, time, frame rate, key bank and state, at most four times a
// second. With --editor, a sync editor's link is kept across every demo and
// reload of the run (demo/sync.h); with watch on, a save of the demo's sync
// document reloads its tracks alone. One thread.
#pragma once
#include <memory>
#include <string>

#include "app/options.h"
#include "demo/demo.h"
#include "demo/watchdog.h"
#include "platform/watch.h"
#include "sync/editor.h"

class cScript;

// The player started as `tessary --probe-library FILE` (an internal form,
// not a documented option): loads the library as a
// loadplugin would and ends, its exit status and standard output saying
// how that went (0: it loads). Live reload runs it before it loads a library
// the new script names, so that one that crashes in its own load code takes
// that process down, not the player.
int probeLibrary(const std::string& file);
constexpr const char* PROBE_LIBRARY_ARGUMENT = "--probe-library";

class cPlayer : public cFrameObserver {
public:
    explicit cPlayer(const cOptions& options);
    ~cPlayer() override;

    // Plays the demo tags of the script; returns how many ran.
    int run(std::unique_ptr<cScript>& script);

    void afterFrame(fDemo& demo) override;

    // The demo that goes on after a reload: it takes over the old one's
    // window and GL context (the old one is destroyed here) and is set to
    // begin where the old one was, loading without drawing. The caller
    // dispatches the new demo tag to it.
    std::unique_ptr<fDemo> takeOver(std::unique_ptr<fDemo> old);

private:
    cOptions options;
    cDemoLaunch launch;
    cEditState edit;
    cWatch watch;
    cWatchdog watchdog;                 // every frame of the play
    std::unique_ptr<cScript> pending;   // a script read after a change, to go on with
    std::string reloadError;            // the last failed reload, for the title
    uint32_t lastTitle = 0;
    std::unique_ptr<cSyncEditor> editor;   // --editor: lives across reloads
    cWatch syncWatch;                      // the sync document: a save reloads the tracks alone
    std::string syncPath;

    void watchEverything();
    void tryReload(fDemo& demo);
    // The old demo plays on: the reason in the title and on stderr.
    void reloadFailed(fDemo& demo, const std::string& why);
    void watchSyncFile(fDemo& demo);
    void updateTitle(fDemo& demo, bool now);
};
