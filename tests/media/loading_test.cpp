// How the media effects load: names that leave data/ are refused, faults are
// findings at the tag, unchanged files are not read again, loads run off the
// frame's thread in live play and are waited for offline, the library's
// totals hold across its effects, clips are read through a window, and a
// model is never read in the player when its reader cannot start.
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>

#include "fixture.h"
#include "media_file.h"
#include "model_reader.h"
#include "video_source.h"

namespace {

namespace fs = std::filesystem;

// The loaded module's own counters and seams.
const cMediaSeams& seams()
{
    static const cMediaSeams* s =
        reinterpret_cast<const cMediaSeams* (*)()>(dlsym(cMediaModule::get().handle, "fxMediaSeams"))();
    return *s;
}

// A hook that holds every model read and clip open until released.
struct cGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    int held = 0;   // loads waiting at the gate now

    static cGate& get()
    {
        static cGate gate;
        return gate;
    }
    static void pass()
    {
        cGate& g = get();
        std::unique_lock<std::mutex> lock(g.mutex);
        ++g.held;
        g.changed.notify_all();
        g.changed.wait(lock, [&] { return g.open; });
        --g.held;
    }
    void close()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = false;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    // Until a load waits at the gate (or 30 s).
    bool waitForHeld()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return held > 0; });
    }
};

class MediaLoading : public MediaEffectTest {
protected:
    void SetUp() override
    {
        MediaEffectTest::SetUp();
        seams().setLoadHook(&cGate::pass);
    }
    void TearDown() override
    {
        cGate::get().release();
        MediaEffectTest::TearDown();   // the effects go, waiting for their loads
        seams().setLoadHook(nullptr);
        seams().setTotals(0, 0);
    }

    // The data folders as real folders holding copies of the test files, so
    // that a test may change them.
    void ownData()
    {
        for (const char* folder : {"scenes", "videos"}) {
            fs::path at = fs::path("data") / folder;
            fs::remove(at);
            fs::create_directory(at);
            for (const auto& entry :
                 fs::directory_iterator(mediaFiles() / (folder == std::string("scenes") ? "models" : "videos")))
                fs::copy_file(entry.path(), at / entry.path().filename());
        }
    }

    // Made and configured from a tag that lives as long as the test.
    cEffect* addWithTag(const char* type, const std::vector<std::pair<const char*, const char*>>& params)
    {
        cEffect* e = addMedia(type);
        tags.push_back(makeTag(e->name, params));
        e->configure(tags.back().get());
        return e;
    }

    bool drewSomething()
    {
        std::vector<uint8_t> rgb = pixels(0, 0, host.width, host.height);
        for (uint8_t v : rgb)
            if (v > 20)
                return true;
        return false;
    }

    // Renders until the effect draws (a load arriving from its thread), at most 30 s.
    bool renderUntilDrawn(cEffect* e)
    {
        for (int i = 0; i < 3000; ++i) {
            fill(0, 0, 0);
            render(e);
            if (drewSomething())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::vector<std::unique_ptr<cTag>> tags;
};

TEST(DataFolder, NamesThatLeaveDataAreRefused)
{
    struct cCase {
        const char* name;
        bool inside;
    };
    const cCase cases[] = {
        {"cube.obj", true},
        {"sub/cube.obj", true},
        {"..cube.obj", true},
        {"cube..obj", true},
        {"a/.../b.mkv", true},
        {"./cube.obj", true},
        {"../cube.obj", false},
        {"../../../x.mkv", false},
        {"sub/../cube.obj", false},
        {"sub/..", false},
        {"..", false},
        {"/etc/passwd.obj", false},
        {"/x.glsl", false},
        {"a//../b.glsl", false},
        {"", false},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.name);
        char path[DATA_PATH_MAX + 1] = "x";
        const char* why = nullptr;
        EXPECT_EQ(resolveDataPathInside(c.name, path, &why), c.inside);
        if (c.inside) {
            char plain[DATA_PATH_MAX + 1];
            ASSERT_TRUE(resolveDataPath(c.name, plain));
            EXPECT_STREQ(path, plain);
        } else {
            EXPECT_STREQ(path, "");
            ASSERT_NE(why, nullptr);
            EXPECT_GT(std::strlen(why), 5u);
        }
    }
    std::string long_(DATA_PATH_MAX, 'a');
    char path[DATA_PATH_MAX + 1];
    const char* why = nullptr;
    EXPECT_FALSE(resolveDataPathInside((long_ + ".obj").c_str(), path, &why));
    EXPECT_STREQ(why, "has a path that is too long");
}

// Faults with an effect's file: one log line, and the same as an error at
// the tag that named the file; nothing drawn. Files outside data/ exist
// here, and would load if their names were followed.
TEST_F(MediaLoading, FileFaultsAreErrorsAtTheTag)
{
    fs::copy_file(mediaFiles() / "models" / "cube.obj", "outside.obj");
    fs::copy_file(mediaFiles() / "videos" / "index.mkv", "outside.mkv");
    std::string absolute = (fs::current_path() / "outside.obj").string();
    struct cCase {
        const char* type;
        std::string file;
        const char* says;
    };
    const cCase cases[] = {
        {"model", "nothing.obj", "model nothing.obj was not found or is empty; nothing is drawn"},
        {"model", "../../outside.obj", "model ../../outside.obj climbs out of data/"},
        {"model", absolute, "is an absolute name"},
        {"model", "gltf_missing_bin.gltf", "model gltf_missing_bin.gltf cannot be read: "},
        {"video", "nothing.mkv", "video nothing.mkv was not found or is empty; the texture stays black"},
        {"video", "../../outside.mkv", "video ../../outside.mkv climbs out of data/"},
        {"video", "no_video.mkv", "video no_video.mkv has no video stream"},
    };
    uint64_t reads = seams().modelReads();
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.file);
        host.reports.clear();
        cEffect* e = addWithTag(c.type, {{"file", c.file.c_str()}, {"texture", "tv"}});
        e->load();
        fill(0, 0, 0);
        render(e);
        render(e);
        ASSERT_EQ(host.reports.size(), 1u) << "once, not once a frame";
        EXPECT_EQ(host.reports[0].kind, FX_ERROR);
        EXPECT_EQ(host.reports[0].tag, tags.back().get());
        EXPECT_NE(host.reports[0].text.find(c.says), std::string::npos) << host.reports[0].text;
        EXPECT_TRUE(logHas(c.says)) << log();
        EXPECT_FALSE(drewSomething());
        if (std::string(c.type) == "video") {
            EXPECT_TRUE(near(texel(texture("tv")), {0, 0, 0}));
        }
    }
    EXPECT_EQ(seams().modelReads(), reads + 2) << "names that leave data/ never reach the reader";
}

// Another load of a file that has not changed reads nothing; effects on one
// unchanged model share its read; a changed file is read again.
TEST_F(MediaLoading, UnchangedFilesAreNotReadAgain)
{
    ownData();
    uint64_t reads = seams().modelReads(), opens = seams().videoOpens();
    cEffect* model = addWithTag("model", {{"file", "cube.ply"}, {"ambient", "1,1,1,1"}});
    cEffect* twin = addWithTag("model", {{"file", "cube.ply"}, {"ambient", "1,1,1,1"}});
    cEffect* video = addWithTag("video", {{"file", "index.mkv"}, {"texture", "tv"}, {"show", "0"}});
    for (int i = 0; i < 50; ++i)
        for (cEffect* e : {model, twin, video})
            e->load();
    EXPECT_EQ(seams().modelReads(), reads + 1);
    EXPECT_EQ(seams().videoOpens(), opens + 1);
    host.time = 1.0f;
    render(video);
    EXPECT_EQ(frameOf(texel(texture("tv"))), 25) << "the clip open since the first load plays on";
    ASSERT_TRUE(renderUntilDrawn(model));

    for (const char* file : {"data/scenes/cube.ply", "data/videos/index.mkv"})
        fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(2));
    for (cEffect* e : {model, twin, video})
        e->load();
    EXPECT_EQ(seams().modelReads(), reads + 2) << "a changed file is read again, once for both";
    EXPECT_EQ(seams().videoOpens(), opens + 2);
    EXPECT_TRUE(renderUntilDrawn(twin));
}

// In live play a load does not hold the frame: the effect draws nothing
// until its file arrives. Offline (a render, a check) it is waited for, and
// so is a clip with `exact`.
TEST_F(MediaLoading, LivePlayGoesOnWhileFilesLoad)
{
    host.offline = false;
    cGate& gate = cGate::get();
    gate.close();
    cEffect* model = addWithTag("model", {{"file", "cube.ply"}, {"ambient", "1,1,1,1"}});
    cEffect* video = addWithTag("video", {{"file", "index.mkv"}, {"texture", "tv"}, {"exact", "0"}});
    model->load();
    video->load();
    ASSERT_TRUE(gate.waitForHeld()) << "the load runs on a thread of its own";
    host.time = 1.0f;
    for (int i = 0; i < 3; ++i) {
        fill(0, 0, 0);
        render(model);
        render(video);
        EXPECT_FALSE(drewSomething()) << "nothing yet, and the frame went on";
    }
    gate.release();
    EXPECT_TRUE(renderUntilDrawn(model));
    EXPECT_TRUE(renderUntilDrawn(video));

    struct cCase {
        bool offline;
        const char* exact;
    };
    for (const cCase& c : {cCase{true, "0"}, cCase{false, "1"}}) {
        SCOPED_TRACE(c.offline ? "offline" : "exact");
        host.offline = c.offline;
        cEffect* v = addWithTag("video", {{"file", "index.webm"}, {"texture", "tv2"}, {"exact", c.exact}});
        v->load();
        host.time = 0.5f;
        fill(0, 0, 0);
        render(v);
        EXPECT_EQ(frameOf(texel(texture("tv2"))), 12) << "the first frame has its picture";
        if (c.offline) {
            cEffect* m = addWithTag("model", {{"file", "anim.gltf"}, {"ambient", "1,1,1,1"}});
            m->load();
            fill(0, 0, 0);
            render(m);
            EXPECT_TRUE(drewSomething()) << "the first frame has the model";
        }
    }
}

// The library's totals hold across its effects: past them a create is
// refused with a finding, and what a refused or gone effect held is free
// again.
TEST_F(MediaLoading, TotalsHoldAcrossEffects)
{
    uint64_t file0 = 0, picture0 = 0, file1 = 0, picture1 = 0;
    seams().held(&file0, &picture0);
    cEffect* first = addWithTag("video", {{"file", "index.mkv"}, {"texture", "tv1"}});
    first->load();
    render(first);
    seams().held(&file1, &picture1);
    uint64_t perClip = picture1 - picture0;
    ASSERT_GT(perClip, 0u);
    seams().setTotals(1ull << 40, picture1 + perClip + perClip / 2);   // room for one more clip
    cEffect* second = addWithTag("video", {{"file", "index.mkv"}, {"texture", "tv2"}});
    second->load();
    render(second);
    host.reports.clear();
    cEffect* third = addWithTag("video", {{"file", "index.mkv"}, {"texture", "tv3"}});
    third->load();
    render(third);
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_NE(host.reports[0].text.find("past the media effects' total of"), std::string::npos) << host.reports[0].text;
    EXPECT_TRUE(logHas("effect video1: video index.mkv would hold")) << log();
    second->unload();
    third->unload();
    third->load();
    render(third);
    EXPECT_NE(frameOf(texel(texture("tv3"))), -1) << "what the second held is free again";

    // Models: the scene held counts against the file bytes.
    seams().held(&file1, &picture1);
    cEffect* cube = addWithTag("model", {{"file", "cube.obj"}});
    cube->load();
    uint64_t file2 = 0, picture2 = 0;
    seams().held(&file2, &picture2);
    ASSERT_GT(file2, file1);
    seams().setTotals(file2 + 1, 1ull << 40);
    host.reports.clear();
    cEffect* other = addWithTag("model", {{"file", "cube.gltf"}});
    other->load();
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_NE(host.reports[0].text.find("bytes of its file, past the media effects' total"), std::string::npos)
        << host.reports[0].text;
    cEffect* twin = addWithTag("model", {{"file", "cube.obj"}});
    host.reports.clear();
    twin->load();
    EXPECT_TRUE(host.reports.empty()) << "an effect on a model already held shares it";
}

long residentBytes()
{
    long pages = 0, resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// A clip is read through a window of its file: three sources on one large
// clip hold far less than one copy of it.
TEST(VideoSource, ReadThroughAWindowOfTheFile)
{
    cTempDir dir;
    layMediaFiles();
    fs::remove("data/videos");
    fs::create_directory("data/videos");
    fs::copy_file(mediaFiles() / "videos" / "index.mkv", "data/videos/large.mkv");
    constexpr uintmax_t LARGE = 96u << 20;   // the clip, then zeros: never read
    fs::resize_file("data/videos/large.mkv", LARGE);
    long before = residentBytes();
    std::vector<std::unique_ptr<cVideoSource>> sources;
    for (int i = 0; i < 3; ++i) {
        std::string error;
        sources.push_back(cVideoSource::open("large.mkv", false, cVideoLimits{}, &error));
        ASSERT_TRUE(sources.back()) << error;
        cVideoFrame frame = sources.back()->want(10 + i, cVideoWait::ALWAYS, 30);
        ASSERT_TRUE(frame.pixels) << sources.back()->stalled();
        EXPECT_EQ(frame.index, 10 + i);
    }
    long grown = residentBytes() - before;
    EXPECT_LT(grown, long(LARGE / 2)) << "three sources on one " << LARGE << "-byte clip hold " << grown;
}

// A window on a file reads as the whole file in memory does: the same bytes
// at every position, zeros past the end, seeks from each origin; a file that
// shrinks under it reads as zeros where it ended.
TEST(MediaFile, AWindowReadsAsTheWholeFile)
{
    cTempDir dir;
    fs::create_directories("data/videos");
    std::string bytes;
    for (int i = 0; i < 70000; ++i)
        bytes += char(i * 7 + i / 256);
    dir.write("data/videos/w.mkv", bytes);
    std::string error;
    std::unique_ptr<cStream> window = openMediaWindow("w.mkv", 1 << 20, &error);
    ASSERT_TRUE(window) << error;
    cDataFile whole(bytes.data(), int(bytes.size()));
    EXPECT_EQ(window->getSize(), whole.getSize());
    struct cStep {
        int offset, whence, length;
    };
    const cStep steps[] = {
        {0, SEEK_FROM_START, 16},      {100, SEEK_FROM_HERE, 65536}, {10, SEEK_FROM_END, 40},
        {-5, SEEK_FROM_HERE, 3},       {69990, SEEK_FROM_START, 9},  {0, SEEK_FROM_HERE, 30},
        {1 << 30, SEEK_FROM_START, 8}, {0, SEEK_FROM_END, 1},
    };
    for (const cStep& step : steps) {
        SCOPED_TRACE(std::to_string(step.offset) + " " + std::to_string(step.whence));
        window->seek(step.offset, step.whence);
        whole.seek(step.offset, step.whence);
        std::string a(size_t(step.length), 'x'), b(size_t(step.length), 'y');
        window->read(a.data(), step.length);
        whole.read(b.data(), step.length);
        EXPECT_TRUE(a == b);
        EXPECT_EQ(window->tell(), whole.tell());
        EXPECT_EQ(window->eof(), whole.eof());
    }
    fs::resize_file("data/videos/w.mkv", 1000);
    window->seek(990, SEEK_FROM_START);
    std::string tail(20, 'x');
    window->read(tail.data(), 20);
    EXPECT_TRUE(tail == bytes.substr(990, 10) + std::string(10, '\0'));

    // Refused as the whole-file lookup refuses.
    fs::create_directory("data/videos/folder.mkv");
    dir.write("data/videos/empty.mkv", "");
    for (const char* name : {"folder.mkv", "empty.mkv", "none.mkv"})
        EXPECT_FALSE(openMediaWindow(name, 1 << 20, &error)) << name;
    EXPECT_FALSE(openMediaWindow("w.mkv", 999, &error));
    EXPECT_EQ(error, "is 1000 bytes, over the budget of 999");
}

// A read under way can be abandoned (its effect went): it ends then, not at
// its time limit, and the next read gets a new reader.
TEST(ModelReader, AReadUnderWayIsAbandoned)
{
    cTempDir dir;
    layMediaFiles();
    std::string error;
    std::atomic<bool> ended{false};
    std::thread reading([&] {
        EXPECT_FALSE(readModel("fuzz_dae_endless_indices.dae", cModelLimits{}, &error, 3600));
        ended = true;
    });
    while (!ended) {
        abandonModelRead();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    reading.join();
    EXPECT_NE(error.find("made the model reader stop"), std::string::npos) << error;
    std::string next;
    EXPECT_TRUE(readModel("cube.obj", cModelLimits{}, &next)) << next;
}

// When the reader program cannot start, the model is refused: it is never
// read in this process.
TEST(ModelReader, NoReaderNoRead)
{
    cTempDir dir;
    layMediaFiles();
    {
        std::ofstream garbage("garbage");
        garbage << "\x7f"
                   "ELF not really";
    }
    std::ofstream("empty").close();
    for (const char* program : {"empty", "garbage"}) {
        SCOPED_TRACE(program);
        ASSERT_EQ(chmod(program, 0755), 0);
        setModelReaderProgram((fs::current_path() / program).string());
        std::string error;
        EXPECT_FALSE(readModel("cube.obj", cModelLimits{}, &error));
        EXPECT_NE(error.find("the model reader could not be started"), std::string::npos) << error;
    }
    setModelReaderProgram("");
    std::string error;
    EXPECT_TRUE(readModel("cube.obj", cModelLimits{}, &error)) << error;
}

}   // namespace
