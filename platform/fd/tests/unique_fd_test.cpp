/*
 * Checks UniqueFd's ownership rules on the two ends of a real pipe. The tests cover closing at
 * scope end, move construction and assignment including self-move, release without closing, and
 * reset closing the old descriptor before taking a new one.
 */
#include "platform/fd/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using platform::UniqueFd;

// F_GETFD fails once a descriptor is closed, which shows whether UniqueFd closed it.
bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// A pipe gives two distinct open descriptors to hand to UniqueFd objects.
struct PipeEnds {
  int read = -1, write = -1;
  PipeEnds() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read = fds[0];
    write = fds[1];
  }
};

TEST(UniqueFd, ClosesWhenItGoesOutOfScope) {
  const PipeEnds p;
  { UniqueFd a(p.read), b(p.write); }
  EXPECT_FALSE(IsOpen(p.read));
  EXPECT_FALSE(IsOpen(p.write));
}

TEST(UniqueFd, MoveHandsOverTheDescriptorAndCloseHappensOnce) {
  const PipeEnds p;
  UniqueFd a(p.read);
  UniqueFd b(std::move(a));
  EXPECT_FALSE(a.valid());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
  EXPECT_EQ(b.get(), p.read);

  UniqueFd c(p.write);
  c = std::move(b);  // closes c's own descriptor, takes b's
  EXPECT_FALSE(IsOpen(p.write));
  EXPECT_TRUE(IsOpen(p.read));
  EXPECT_EQ(c.get(), p.read);
  c = std::move(c);  // NOLINT: self-move keeps the descriptor
  EXPECT_TRUE(IsOpen(p.read));
}

TEST(UniqueFd, ReleaseLeavesItOpenAndResetClosesIt) {
  const PipeEnds p;
  UniqueFd a(p.read);
  EXPECT_EQ(a.release(), p.read);
  EXPECT_FALSE(a.valid());
  EXPECT_TRUE(IsOpen(p.read));

  a.reset(p.read);
  a.reset(p.write);
  EXPECT_FALSE(IsOpen(p.read));
  EXPECT_TRUE(IsOpen(p.write));
  a.reset();
  EXPECT_FALSE(IsOpen(p.write));
  EXPECT_EQ(a.get(), -1);
}

}  // namespace
