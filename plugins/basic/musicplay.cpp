// "musicplay": plays a music file (`file`, under data/music/) through the
// player's audio device. The music's time 0 falls on demo time `start`; it
// starts with the first update at or after that time, so the effect belongs
// in the draw order (it draws nothing). While the demo fast-forwards or
// rewinds (isSeeking) every update moves the music to the demo clock; with
// `follow` set (the default when the device is the silent one) it follows
// the clock in every frame, for runs whose clock is not the wall clock
// ("lockfps"). `volume` scales it (0 to 4). It stops and lets go of the
// music at unload. A missing or broken file is a log line, a finding and
// silence.
// The log tells where the music starts ("playing from"), where a fast-forward
// or rewind begins ("seeking from", demo time) and where the music went on
// after it ("playing from", music time).
#include "basic.h"
#include <sys/stat.h>

#include "platform/audio/audio.h"
#include "platform/stream.h"

namespace {

class cMusicPlay : public cBasicEffect {
public:
    cMusicPlay() : cBasicEffect("musicplay")
    {
        file = table.addText("file", "", 255,
                             "the music under data/music/: a tracker module, Ogg Vorbis, WAV, or any sound file FFmpeg "
                             "decodes (MP3, FLAC, Opus, AAC in .m4a)");
        start = table.addFloat("start", 0, -1e6f, 1e6f, "the demo time, in seconds, where the music's time 0 falls");
        volume = table.addFloat("volume", 1, 0, 4, "a factor on its loudness, 0 to 4");
        follow = table.addBool("follow", false,
                               "1: the music follows the demo clock every frame (the default on the silent device)");
    }
    ~cMusicPlay() override { musicClose(music); }

    void configured() override
    {
        if (*file != openedFile)
            close();   // opened again, with the new file, at the next load or update
        musicSetVolume(music, volume->value.f);
        followSet = followSet || tagGaveFollow;
    }

    void configure(cTag* tag) override
    {
        tagGaveFollow = tag && tag->findParam("follow");
        if (tag && tag->findParam("file"))
            fileTag = tag;
        cBasicEffect::configure(tag);
    }

    int load() override
    {
        open();
        return music ? 0 : -1;
    }

    void unload() override { close(); }

    void update(float) override
    {
        if (!music && !triedFile.empty() && triedFile == *file)
            return;   // this file failed once: stay silent without asking again
        open();
        if (!music)
            return;
        bool seekingNow = host->isSeeking();
        if (seekingNow && !seeking)
            getLog()->print("effect %s: seeking from %.2f s", name, double(demoTime()));
        bool resumed = seeking && !seekingNow;
        seeking = seekingNow;
        double t = double(demoTime()) - double(start->value.f);
        if (t < 0) {
            // Before the music's start (also after rewinding past it).
            if (playing) {
                musicStop(music);
                musicSeek(music, 0);
                playing = false;
            }
            return;
        }
        if (!playing) {
            musicSeek(music, t);
            musicPlay(music);
            playing = true;
            getLog()->print("effect %s: playing from %.2f s", name, musicPosition(music));
            return;
        }
        if (seekingNow)
            musicSeek(music, t);
        else if (following())
            musicFollow(music, t);
        if (resumed)
            getLog()->print("effect %s: playing from %.2f s", name, musicPosition(music));
    }

private:
    bool following()
    {
        return followSet ? follow->value.b : audioState() != AUDIO_OPEN;
    }

    void open()
    {
        if (music || file->empty())
            return;
        triedFile = *file;
        music = musicOpen(file->c_str());
        if (!music)
            tellUnplayable();
        openedFile = *file;
        musicSetVolume(music, volume->value.f);
        playing = false;
    }

    // A file that is there but gives no music (a missing one is the host's
    // lookup to report): why, as far as can be told from here.
    void tellUnplayable()
    {
        char path[DATA_PATH_MAX + 1];
        struct stat info;
        if (!resolveDataPath(file->c_str(), path) || stat(path, &info) != 0)
            return;
        const char* why = S_ISDIR(info.st_mode)                        ? "it is a folder, not a music file"
                          : S_ISREG(info.st_mode) && info.st_size == 0 ? "it is empty"
                          : !S_ISREG(info.st_mode)                     ? "it is not a regular file"
                          : *musicError()                              ? musicError()
                                          : "no music decoder takes it (the log's music line says why)";
        finding(FX_ERROR, fileTag, "effect %s: music %s cannot be played: %s; the music is silent", name, path, why);
    }

    void close()
    {
        musicClose(music);
        music = nullptr;
        openedFile.clear();
        triedFile.clear();
        playing = false;
        seeking = false;
    }

    std::string* file;
    const cTag* fileTag = nullptr;   // the tag that named the file
    cEffectParam* start;
    cEffectParam* volume;
    cEffectParam* follow;
    cMusic* music = nullptr;
    std::string openedFile, triedFile;
    bool playing = false;
    bool seeking = false;   // the last update came while the demo was seeking
    bool followSet = false, tagGaveFollow = false;
};

} // namespace

cEffect* makeMusicPlay()
{
    return new cMusicPlay;
}
