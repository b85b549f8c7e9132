// The program's descriptor limit, raised at its start.
#include <gtest/gtest.h>

#include <sys/resource.h>


#include "service/descriptor_limit.h"

namespace {

TEST(ServiceDescriptorLimit, SoftLimitRisesToTheHardLimit)
{
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max <= 1024)
        GTEST_SKIP() << "the hard limit here (" << saved.rlim_max << ") leaves nothing to raise past 1024";
    // As a desktop session starts programs: 1024 to begin with.
    rlimit lowered = saved;
    lowered.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

    RaiseDescriptorLimit();
    rlimit raised{};
    ::getrlimit(RLIMIT_NOFILE, &raised);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(raised.rlim_cur, saved.rlim_max);
    EXPECT_EQ(raised.rlim_max, saved.rlim_max);
}

} // namespace
