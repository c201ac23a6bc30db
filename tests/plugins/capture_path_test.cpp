// Where "capture" writes: links in the folder's path are followed before the
// folder is accepted, so no frame lands outside the working folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "fixture.h"

namespace {

namespace fs = std::filesystem;

// A folder outside the working folder, removed with this.
struct cOutside {
    // Stays empty when mkdtemp fails, which is what the test asserts on before it builds any path
    // from it.
    fs::path root;
    cOutside()
    {
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/tessary-outside-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made)
            root = made;
    }
    ~cOutside()
    {
        // The error_code overload reports failure instead of throwing, since an exception leaving
        // a destructor would end the program. Links below root are removed themselves, not
        // followed.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

TEST_F(EffectTest, CaptureFollowsLinksBeforeItAcceptsAFolder)
{
    cOutside outside;
    ASSERT_FALSE(outside.root.empty());
    fs::create_directories(outside.root / "target");
    std::ofstream(outside.root / "secret.txt") << "kept";
    fs::create_directories(dir.root / "real");

    struct {
        const char* what;
        const char* folder;
        std::function<void()> before;   // done after the configure, before the first draw
        const char* logged;
        const char* written;            // the first frame's file, or null
    } cases[] = {
        {"a link out", "link_out/sub", [&] {},
         "effect capture1: param folder \"link_out/sub\" is refused (a link leads out of the working folder); using "
         "frames",
         "frames/frame00000.png"},
        {"a link to a folder that is not there yet", "dangling/sub", [&] {},
         "effect capture1: param folder \"dangling/sub\" is refused (a link leads out", "frames/frame00000.png"},
        {"a link that appears after the configure", "late/sub",
         [&] { fs::create_directory_symlink(outside.root / "target", dir.root / "late"); },
         "effect capture1: folder late/sub leads out of the working folder; capture stops", nullptr},
        {"a link inside the working folder", "inner/sub", [&] {},
         "effect capture1: writing frames to inner/sub", "real/sub/frame00000.png"},
        {"a link in the place of a frame file", "shots", [&] {
             fs::create_directories(dir.root / "shots");
             fs::create_symlink(outside.root / "secret.txt", dir.root / "shots/frame00000.png");
         },
         "effect capture1: cannot write shots/frame00000.png; capture stops", nullptr},
    };
    // These links exist before any row configures its effect. The "late" link is left to its row's
    // `before`, so the check made at configure finds nothing there and the one made at drawing has
    // to catch it.
    fs::create_directory_symlink(outside.root / "target", dir.root / "link_out");
    fs::create_directory_symlink(outside.root / "target/notyet", dir.root / "dangling");
    fs::create_directory_symlink(dir.root / "real", dir.root / "inner");

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        // Both refused rows fall back to "frames". Without this removal the second could pass on
        // the file the first one wrote.
        fs::remove_all(dir.root / "frames", ignored);
        // Every row's effect is called capture1, so only text logged after this offset can be
        // credited to the row.
        size_t before = log().size();
        cEffect* capture = add("capture", {{"folder", c.folder}});
        ASSERT_NE(capture, nullptr);
        c.before();
        render(capture);
        render(capture);
        std::string added = log().substr(before);
        EXPECT_NE(added.find(c.logged), std::string::npos) << added;
        if (c.written) {
            EXPECT_TRUE(dir.exists(c.written)) << added;
        }
        EXPECT_TRUE(fs::is_empty(outside.root / "target"));
        // Creating folders through the dangling link would make this folder, even if no frame were
        // then written.
        EXPECT_FALSE(fs::exists(outside.root / "target/notyet"));
    }
    // The link at shots/frame00000.png points here, so a write that followed it would have
    // replaced the text.
    std::ifstream secret(outside.root / "secret.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(secret), {}), "kept");
}

} // namespace
