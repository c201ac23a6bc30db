// Data-file lookup, the in-memory data stream and the plain file stream.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "platform/stream.h"
#include "support/tempdir.h"

namespace {

// Plug-ins pass the origins as numbers.
static_assert(SEEK_FROM_START == 0 && SEEK_FROM_HERE == 1 && SEEK_FROM_END == 2, "seek origins");

TEST(DataPath, FolderIsChosenByExtension)
{
    struct Case {
        const char* name;
        const char* path;
    };
    // The folder is chosen by the end of the name, ignoring case, while the name itself is copied
    // unchanged, subfolder included. A name with no known extension goes straight under data/:
    // ".jpeg" is not ".jpg", ".itx" does not end in ".it", and "xm" has no dot.
    const Case cases[] = {
        {"logo.JPG", "data/textures/logo.JPG"},
        {"a.tga", "data/textures/a.tga"},
        {"a.png", "data/textures/a.png"},
        {"a.bmp", "data/textures/a.bmp"},
        {"anim.gif", "data/textures/anim.gif"},
        {"sub/pic.png", "data/textures/sub/pic.png"},
        {"tune.xm", "data/music/tune.xm"},
        {"tune.XM", "data/music/tune.XM"},
        {"song.it", "data/music/song.it"},
        {"a.s3m", "data/music/a.s3m"},
        {"a.mod", "data/music/a.mod"},
        {"a.mo3", "data/music/a.mo3"},
        {"a.wav", "data/music/a.wav"},
        {"a.ogg", "data/music/a.ogg"},
        {"a.Mp3", "data/music/a.Mp3"},
        {"fire.pal", "data/palettes/fire.pal"},
        {"x.col", "data/palettes/x.col"},
        {"level.3ds", "data/scenes/level.3ds"},
        {"a.zen", "data/scenes/a.zen"},
        {"a.f3d", "data/scenes/a.f3d"},
        {"intro.wmv", "data/videos/intro.wmv"},
        {"a.avi", "data/videos/a.avi"},
        {"a.mpg", "data/videos/a.mpg"},
        {"script.txt", "data/script.txt"},
        {"pic.jpeg", "data/pic.jpeg"},
        {"xm", "data/xm"},            // shorter than the extension
        {"gif", "data/gif"},
        {"music.itx", "data/music.itx"},
        {"", "data/"},
    };
    for (const Case& c : cases) {
        // DATA_PATH_MAX does not count the terminating zero, hence the extra byte.
        char path[DATA_PATH_MAX + 1];
        EXPECT_TRUE(resolveDataPath(c.name, path)) << c.name;
        EXPECT_STREQ(path, c.path) << c.name;
    }
}

TEST(DataPath, PathLongerThanItsRoomIsRefusedNotCut)
{
    char path[DATA_PATH_MAX + 1];
    // A name without an extension gets the plain "data/" prefix of 5 characters, so 506 characters
    // of name fill the limit exactly.
    std::string fits(DATA_PATH_MAX - 5, 'a');            // "data/" + name = 511
    EXPECT_TRUE(resolveDataPath(fits.c_str(), path));
    EXPECT_EQ(std::strlen(path), size_t(DATA_PATH_MAX));

    std::string tooLong = fits + "b";
    EXPECT_FALSE(resolveDataPath(tooLong.c_str(), path));
    // On refusal the buffer becomes an empty string, so a caller never finds a shortened path that
    // might name another file.
    EXPECT_STREQ(path, "");

    cTempDir dir;
    testing::internal::CaptureStdout();
    cDataFile file(tooLong.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    // There is no "load[...]" line in this output: the name is refused before any loading is
    // announced.
    EXPECT_EQ(out, "Error: data path too long, file not loaded " + tooLong + "\n");
    EXPECT_EQ(file.getSize(), 0);
    EXPECT_TRUE(file.eof());
}

TEST(DataFile, LoadsWholeFileFromItsFolder)
{
    cTempDir dir;
    // Files written through the temporary folder are found by the relative data/ paths, so
    // cTempDir must exist before the data file is constructed.
    dir.write("data/textures/sub/pic.png", std::string("0123456789", 10));
    testing::internal::CaptureStdout();
    cDataFile file("sub/pic.png");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "load[data/textures/sub/pic.png]\n");
    EXPECT_EQ(file.getSize(), 10);
    EXPECT_EQ(file.tell(), 0);
    ASSERT_NE(file.handle, nullptr);
    EXPECT_EQ(std::memcmp(file.handle, "0123456789", 10), 0);
    // The terminator is not counted in getSize, which stays 10, but it lets text be parsed in
    // place.
    EXPECT_EQ(static_cast<const char*>(file.handle)[10], 0);   // terminator behind the data
}

TEST(DataFile, MissingFilePrintsBothLinesAndIsEmpty)
{
    cTempDir dir;
    testing::internal::CaptureStdout();
    cDataFile file("gone.tga");
    // The load line is printed before the file is known to exist, so a missing file gives two
    // lines.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "load[data/textures/gone.tga]\nError: file not found data/textures/gone.tga\n");
    EXPECT_EQ(file.getSize(), 0);
    EXPECT_TRUE(file.eof());
    EXPECT_EQ(file.handle, nullptr);
}

// A directory, a FIFO or a device under data/ reads as a missing file, and
// opening a FIFO nobody writes to does not wait.
TEST(DataFile, NonRegularFilesAreMissing)
{
    cTempDir dir;
    std::filesystem::create_directories("data/folder.txt");
    ASSERT_EQ(mkfifo("data/pipe.txt", 0600), 0);
    // /dev/zero never ends, so reading it to its end would not finish. The link is judged by what
    // it points to.
    std::filesystem::create_symlink("/dev/zero", "data/device.txt");
    for (const char* name : {"folder.txt", "pipe.txt", "device.txt"}) {
        testing::internal::CaptureStdout();
        cDataFile file(name);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("load[data/") + name + "]\nError: file not found data/" + name + "\n");
        EXPECT_EQ(file.getSize(), 0) << name;
        EXPECT_EQ(file.handle, nullptr) << name;
    }
    // A link to a regular file is that file.
    dir.write("data/real.txt", "abcd");
    // A relative link target counts from the folder of the link, so "real.txt" means
    // data/real.txt.
    std::filesystem::create_symlink("real.txt", "data/link.txt");
    testing::internal::CaptureStdout();
    cDataFile link("link.txt");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(link.getSize(), 4);
}

TEST(DataFile, EmptyFileIsLikeMissingWithoutErrorLine)
{
    cTempDir dir;
    dir.write("data/empty.txt", "");
    testing::internal::CaptureStdout();
    cDataFile file("empty.txt");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "load[data/empty.txt]\n");
    // An empty file and a missing one both have size 0. Just the printed error line tells them
    // apart.
    EXPECT_EQ(file.getSize(), 0);
    EXPECT_TRUE(file.eof());
}

TEST(DataFile, ReadSeekTellAndEof)
{
    cDataFile file("abcdef", 6);
    char got[4] = {};
    file.read(got, 3);
    EXPECT_EQ(std::string(got, 3), "abc");
    EXPECT_EQ(file.tell(), 3);
    EXPECT_FALSE(file.eof());

    file.seek(-2, SEEK_FROM_HERE);
    EXPECT_EQ(file.tell(), 1);
    // Offsets from the end count backwards, unlike those of fseek: the new position is size minus
    // offset, here 6 - 2 = 4.
    file.seek(2, SEEK_FROM_END);
    EXPECT_EQ(file.tell(), 4);
    file.read(got, 2);
    EXPECT_EQ(std::string(got, 2), "ef");
    // The end is reached as soon as the position equals the size; no failed read is needed first.
    EXPECT_TRUE(file.eof());

    file.seek(0, SEEK_FROM_END);
    EXPECT_EQ(file.tell(), 6);
    EXPECT_TRUE(file.eof());
    file.seek(1, 7);   // unknown whence does nothing
    EXPECT_EQ(file.tell(), 6);
}

TEST(DataFile, ReadsPastTheEndGiveZerosAndStillAdvance)
{
    cDataFile file("abc", 3);
    char got[8];
    // The buffer is filled with 'x' so that the zeros expected below must have been written by
    // read.
    std::memset(got, 'x', sizeof got);
    file.seek(1, SEEK_FROM_START);
    file.read(got, 8);
    EXPECT_EQ(std::string(got, 8), std::string("bc\0\0\0\0\0\0", 8));
    // The position moves by the full count asked for, 1 + 8 = 9, although just two bytes were
    // there. It may therefore lie beyond the size.
    EXPECT_EQ(file.tell(), 9);

    std::memset(got, 'x', sizeof got);
    // Seeking does not clamp. The position becomes -5, and the four bytes read from there all lie
    // before the data.
    file.seek(-5, SEEK_FROM_START);                   // before the start: nothing there either
    file.read(got, 4);
    EXPECT_EQ(std::string(got, 4), std::string(4, '\0'));

    // No data with size 0 is a valid stream, and it follows the same rule for reads past the end.
    cDataFile empty(nullptr, 0);
    std::memset(got, 'x', sizeof got);
    empty.read(got, 2);
    EXPECT_EQ(std::string(got, 2), std::string(2, '\0'));
    EXPECT_EQ(empty.tell(), 2);
}

TEST(DataFile, WritesStayInsideTheBuffer)
{
    cDataFile file("abcd", 4);
    file.seek(2, SEEK_FROM_START);
    // From position 2, X and Y fill the last two places, while Z and W are dropped. The position
    // still moves by four, to 6.
    file.write("XYZW", 4);
    EXPECT_EQ(file.tell(), 6);
    // Five bytes are compared, one more than the size, to show that the terminator has not been
    // overwritten.
    EXPECT_EQ(std::string(static_cast<const char*>(file.handle), 5), std::string("abXY\0", 5));
    file.seek(100, SEEK_FROM_START);
    file.write("Q", 1);
    EXPECT_EQ(file.tell(), 101);
    EXPECT_EQ(std::string(static_cast<const char*>(file.handle), 4), "abXY");
}

TEST(File, WritesReadsAndMeasures)
{
    cTempDir dir;
    {
        // Mode 2 creates the file for writing. The inner scope ends the writer before the file is
        // opened again for reading.
        cFile out("f.bin", 2);
        out.write("hello world", 11);
        EXPECT_EQ(out.tell(), 11);
    }
    cFile in("f.bin", 1);
    // The size field is filled in by getSize, so reading it directly before that call gives 0.
    EXPECT_EQ(in.size, 0);          // not measured yet
    EXPECT_EQ(in.getSize(), 11);
    char got[6] = {};
    // The offset counts back from the end as in the data file above: 11 - 5 = 6, the start of
    // "world".
    in.seek(5, SEEK_FROM_END);                  // five bytes before the end
    EXPECT_EQ(in.tell(), 6);
    in.read(got, 5);
    EXPECT_EQ(std::string(got, 5), "world");
    // True right after the last byte, where C's feof would still need a read that fails.
    EXPECT_TRUE(in.eof());
    in.seek(0, SEEK_FROM_START);
    in.read(got, 5);
    EXPECT_EQ(std::string(got, 5), "hello");
}

TEST(File, MissingOrBadModeOpensNothing)
{
    cTempDir dir;
    dir.write("there.txt", "x");
    struct Case {
        const char* path;
        int mode;
    };
    // Modes 0 and 4 are refused even though the file exists, and with the same message as a
    // missing file.
    const Case cases[] = {{"missing.txt", 1}, {"there.txt", 0}, {"there.txt", 4}};
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        cFile file(c.path, c.mode);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("Error: file not found ") + c.path + "\n");
        EXPECT_EQ(file.getSize(), 0);
        char got[2] = {'x', 'x'};
        file.read(got, 2);          // no file: nothing to read, no crash
        // Even without a file, read must overwrite the 'x' with zero, so the caller does not go on
        // with stale bytes.
        EXPECT_EQ(got[0], 0);
    }
}

} // namespace
