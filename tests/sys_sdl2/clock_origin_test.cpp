#include <gtest/gtest.h>

#include "zeph/sys_sdl2/sys_module.h"

// Its own executable: nothing else in the process may read the clock first.
TEST(SysModuleClockOrigin, FirstReadingInTheProcessIsZero)
{
    zeph::SysModule sys(nullptr, 0);
    EXPECT_EQ(sys.getTimeNs(), 0u);
}
