// audio.h - the audio output device and the music played on it, a shared
// library of its own so that the host and the effect plug-ins share one
// device.
//
// The device. audioInit(device, frequency, flags, window, id) opens the
// output: device 1 is the default real output (SDL's default playback
// device), device 0 is the silent device, which always opens and plays
// nothing. It returns true on success and false when the device cannot be
// opened, the frequency lies outside AUDIO_RATE_MIN..AUDIO_RATE_MAX, or a
// device is already open (audioFree first). audioStop() halts output;
// audioFree() closes the device. Both are harmless without an open device.
// The player opens the device at start-up and closes it at the end of a
// demo, after every effect has been unloaded.
//
// Music. A stream decodes one music file: a tracker module (libopenmpt), Ogg
// Vorbis, WAV, or any other sound file FFmpeg's libraries decode (MP3, FLAC,
// Opus, AAC in .m4a), told apart by content. Call order:
//
//   cMusic* music = musicOpen("tune.xm");   // found under data/music/
//   musicPlay(music);                      // mixed into the device output
//   ... musicPosition / musicSeek / musicFollow while it plays ...
//   musicClose(music);                     // before the device is freed
//
// Promises:
// - A missing, empty or undecodable file, a folder in place of a file, and
//   music whose sample rate lies outside AUDIO_RATE_MIN..AUDIO_RATE_MAX give
//   one log line ("ERROR music: ...") and a null stream. Every music*
//   operation accepts null and does nothing (position and length 0): a
//   broken file is silence, not a crash.
// - Position and length are in seconds of music. While a real device plays
//   a stream, its position is what the device has consumed of it. On the
//   silent device, or with no device open, nothing consumes a playing stream:
//   its position moves only by musicSeek, musicFollow or musicRead.
// - musicSeek lands where asked, clamped to 0 and the length; the next sound
//   played is the music from there.
// - musicFollow(music, t) ties the stream to an outside clock (the demo
//   clock): the position reports t from then on, and a stream that a device
//   plays is moved to t only when what it plays lies more than
//   MUSIC_FOLLOW_TOLERANCE seconds away, so a device in step is not
//   disturbed. musicSeek ends the tie.
// - At the end of the music a stream plays silence; it does not loop.
// - A stream decodes only what is asked of it: whatever the ratio of its
//   music's rate to the output rate, the converted sound it holds between
//   reads stays within MUSIC_HELD_MAX bytes (musicHeld tells it).
// - Streams may be opened, played and closed with or without a device, and
//   survive the device being closed and opened again. musicRead decodes a
//   stream that no device plays (tests, offline use).
// All calls come from one thread; the device's own thread is kept out by
// its lock while a call changes a stream.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(__GNUC__)
#define TESSARY_AUDIO_API __attribute__((visibility("default")))
#else
#define TESSARY_AUDIO_API
#endif

enum : int {
    AUDIO_DEVICE_SILENT = 0,
    AUDIO_DEVICE_DEFAULT = 1,
};

enum cAudioState : int {
    AUDIO_CLOSED = 0,   // no device open
    AUDIO_SILENT = 1,   // "no sound": the silent device
    AUDIO_OPEN = 2,     // a real output device
};

TESSARY_AUDIO_API bool audioInit(int device, uint32_t frequency, uint32_t flags, void* window, const void* id);
TESSARY_AUDIO_API bool audioStop();
TESSARY_AUDIO_API bool audioFree();
TESSARY_AUDIO_API cAudioState audioState();
TESSARY_AUDIO_API uint32_t audioFrequency();   // of the open device; 0 when closed

// A music stream; opaque.
struct cMusic;

// The sample rates the device and the music may have, in Hz: beyond them a
// rate is a damaged or hostile header, and converting it would cost memory
// out of all proportion.
constexpr uint32_t AUDIO_RATE_MIN = 8000;
constexpr uint32_t AUDIO_RATE_MAX = 192000;

constexpr double MUSIC_FOLLOW_TOLERANCE = 0.1;   // seconds
constexpr int MUSIC_HELD_MAX = 128 * 1024;       // bytes of converted sound a stream holds
constexpr uint32_t MUSIC_DEFAULT_RATE = 44100;   // output rate without a device

// Opens a data file (found under data/ by its extension) or a file's bytes
// (copied; `name` only names it in the log). Null, with a log line, when the
// file is missing or no decoder takes it.
TESSARY_AUDIO_API cMusic* musicOpen(const char* fileName);
TESSARY_AUDIO_API cMusic* musicOpenMemory(const void* bytes, size_t length, const char* name);
// Why the latest musicOpen or musicOpenMemory of this thread gave null: the
// text of its last "ERROR music: " log line without that prefix (for example
// "song.mp3 has a sample rate of 1 Hz, outside 8000-192000 Hz"), so that an
// effect can report it; empty after an open that succeeded. Valid until the
// next open.
TESSARY_AUDIO_API const char* musicError();
// Stops and frees the stream. Null is fine.
TESSARY_AUDIO_API void musicClose(cMusic* music);
// Starts or resumes playing from the current position; stop pauses it there.
TESSARY_AUDIO_API bool musicPlay(cMusic* music);
TESSARY_AUDIO_API bool musicStop(cMusic* music);
TESSARY_AUDIO_API bool musicIsPlaying(cMusic* music);
// Moves to `seconds` (clamped to the music); false only for null.
TESSARY_AUDIO_API bool musicSeek(cMusic* music, double seconds);
TESSARY_AUDIO_API void musicFollow(cMusic* music, double seconds);
TESSARY_AUDIO_API double musicPosition(cMusic* music);
TESSARY_AUDIO_API double musicLength(cMusic* music);
// Gain applied when the stream is mixed or read, 0 to 4 (default 1).
TESSARY_AUDIO_API void musicSetVolume(cMusic* music, float volume);
// The rate the stream delivers: the device's while one is open, else
// MUSIC_DEFAULT_RATE.
TESSARY_AUDIO_API uint32_t musicRate(cMusic* music);
// Decodes up to `frames` 16-bit stereo frames at musicRate from the current
// position and advances it; the number of frames made, fewer at the end.
TESSARY_AUDIO_API int musicRead(cMusic* music, int16_t* stereo, int frames);
// Bytes of converted sound the stream holds ready but not yet handed out
// (diagnostics and tests); 0 for null.
TESSARY_AUDIO_API int musicHeld(cMusic* music);
// The open streams in the order they were opened (diagnostics and tests):
// the count, and the stream at an index (null past the end).
TESSARY_AUDIO_API int musicCount();
TESSARY_AUDIO_API cMusic* musicAt(int index);

// Offline rendering: with the silent device open nothing consumes the
// playing streams, so a renderer pulls them itself. audioRenderMix mixes
// every playing stream into `frames` 16-bit stereo frames at audioFrequency()
// exactly as the device's callback does, and advances them; a stream tied to
// a clock (musicFollow) is moved only when it lies more than
// MUSIC_FOLLOW_TOLERANCE seconds from what was pulled, as on a real device.
// False (and silence) unless the silent device is open.
TESSARY_AUDIO_API bool audioRenderMix(int16_t* stereo, int frames);
