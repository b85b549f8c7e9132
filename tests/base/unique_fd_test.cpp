// UniqueFd on the two ends of real pipes: an end is closed when its reader
// sees the end of the stream.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "base/unique_fd.h"

namespace {

struct Pipe {
    Pipe() { EXPECT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0); }
    ~Pipe() { ::close(ends[0]); }
    // False while the writing end is open (nothing to read yet).
    bool WriterClosed() const
    {
        char byte = 0;
        return ::read(ends[0], &byte, 1) == 0;
    }
    int ends[2] = {-1, -1};
};

TEST(BaseUniqueFd, ClosesOnceWhenItsLastOwnerGoes)
{
    Pipe pipe;
    {
        UniqueFd first(pipe.ends[1]);
        UniqueFd second(std::move(first));
        EXPECT_FALSE(pipe.WriterClosed()) << "a move hands the descriptor on";
        UniqueFd third;
        third = std::move(second);
        EXPECT_EQ(third.Get(), pipe.ends[1]);
        EXPECT_FALSE(pipe.WriterClosed());
    }
    EXPECT_TRUE(pipe.WriterClosed());
}

TEST(BaseUniqueFd, ReleaseGivesUpAndResetOrAMoveInClosesWhatWasHeld)
{
    Pipe kept, replaced, assignedOver;
    {
        UniqueFd owner(kept.ends[1]);
        EXPECT_EQ(owner.Release(), kept.ends[1]);
        EXPECT_FALSE(owner);
    }
    EXPECT_FALSE(kept.WriterClosed()) << "released: the caller's own";
    ::close(kept.ends[1]);

    UniqueFd owner(replaced.ends[1]);
    owner.Reset(assignedOver.ends[1]);
    EXPECT_TRUE(replaced.WriterClosed());
    EXPECT_FALSE(assignedOver.WriterClosed());
    owner = UniqueFd();
    EXPECT_TRUE(assignedOver.WriterClosed());
}

} // namespace
