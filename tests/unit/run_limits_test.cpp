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
// that a group of staged files, and as many staged ahead of it, are as large
// as a run can use; a soft limit already that high is left as it is. Under a
// low limit the workers stage nothing ahead (the group takes what is free),
// nor does a run without workers.
TEST(RunLimits, ALowSoftOpenFileLimitIsRaisedForStagedFiles) {
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
    if (original.rlim_max != RLIM_INFINITY && original.rlim_max < 4200) {
        GTEST_SKIP() << "a hard open-file limit of " << original.rlim_max;
    }
    StagedFileLimits atTheHardLimit;
    {
        const ResourceLimit high(RLIMIT_NOFILE, original.rlim_max);
        AskForRunFiles();
        EXPECT_EQ(SoftOpenFileLimit(), original.rlim_max) << "a higher limit is kept";
        atTheHardLimit = MostStagedFiles(2);
        EXPECT_EQ(MostStagedFiles(0).ahead, 0u) << "no workers, nothing staged ahead";
    }
    const ResourceLimit low(RLIMIT_NOFILE, 64);
    const StagedFileLimits atTheLowLimit = MostStagedFiles(2);
    EXPECT_GT(atTheLowLimit.group, 0u);
    EXPECT_EQ(atTheLowLimit.ahead, 0u);
    AskForRunFiles();
    EXPECT_GT(SoftOpenFileLimit(), rlim_t{64});
    EXPECT_GT(atTheHardLimit.group, atTheLowLimit.group);
    EXPECT_EQ(atTheHardLimit.ahead, atTheHardLimit.group) << "as many ahead as in a group";
    const StagedFileLimits raised = MostStagedFiles(2);
    EXPECT_EQ(raised.group, atTheHardLimit.group) << "raised as far as staged files can use";
    EXPECT_EQ(raised.ahead, atTheHardLimit.ahead);
}

}  // namespace
