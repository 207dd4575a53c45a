// The limits a run reads at its start.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include "color/run_limits.h"
#include "platform/file_system.h"
#include "resource_limit.h"

namespace {

rlim_t SoftOpenFileLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur;
}

// A low soft open-file limit is raised as far as the hard limit allows, so
// that a group of staged files is as large as a run can use; a soft limit
// already that high is left as it is.
TEST(RunLimits, ALowSoftOpenFileLimitIsRaisedForStagedFiles) {
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
    if (original.rlim_max != RLIM_INFINITY && original.rlim_max < 4096) {
        GTEST_SKIP() << "a hard open-file limit of " << original.rlim_max;
    }
    size_t groupAtTheHardLimit = 0;
    {
        const ResourceLimit high(RLIMIT_NOFILE, original.rlim_max);
        AskForRunFiles();
        EXPECT_EQ(SoftOpenFileLimit(), original.rlim_max) << "a higher limit is kept";
        groupAtTheHardLimit = MostStagedFiles(2);
    }
    const ResourceLimit low(RLIMIT_NOFILE, 64);
    const size_t groupAtTheLowLimit = MostStagedFiles(2);
    AskForRunFiles();
    EXPECT_GT(SoftOpenFileLimit(), rlim_t{64});
    EXPECT_GT(groupAtTheHardLimit, groupAtTheLowLimit);
    EXPECT_EQ(MostStagedFiles(2), groupAtTheHardLimit) << "raised as far as staged files can use";
}

}  // namespace
