// Windows opened and closed over and over, as a script that exits and
// dispatches again does: every window gets its context, and nothing a
// window holds (contexts, SDL windows, file descriptors) stays behind.
#include <dirent.h>

#include <cstdio>

#include "platform/fixture.h"
#include "support/child_memory.h"

namespace {

long residentKb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

int openDescriptors()
{
    int count = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            count += 1;
        closedir(d);
    }
    return count;
}

TEST_F(PlatformTest, WindowsOpenedAndClosedOverAndOverLeaveNothingBehind)
{
    auto cycle = [] {
        fGLWindow window;
        window.quitOnDestroy = false;
        fWindowSettings settings;
        settings.width = 64;
        settings.height = 48;
        int made = window.create(settings);
        window.close();
        return made;
    };
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(cycle(), 1);
    int descriptors = openDescriptors();
    long resident = residentKb();
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(cycle(), 1) << "window " << i;
    EXPECT_LE(openDescriptors(), descriptors + 2);
    // A context left behind holds megabytes of driver state. Under
    // AddressSanitizer freed memory waits in quarantine, so the bound is left
    // to its leak check there.
    if (MEMORY_MEASURABLE) {
        EXPECT_LT(residentKb() - resident, 8 * 1024) << resident << " KB before";
    }
    EXPECT_EQ(shownBoxes(), std::vector<std::string>{});
}

} // namespace
