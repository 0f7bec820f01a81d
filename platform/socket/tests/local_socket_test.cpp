/*
 * Tests LocalListener and LocalStream over a Unix-domain socket file in a fresh temporary folder.
 * Each test listens on a path, connects a client, and checks how lines are read, how deadlines and
 * path limits behave, and how the socket file is made, replaced and removed. The fixture's Pair
 * connects a client to an existing listener and then accepts the server end, so a listening
 * LocalListener must exist before it is called. read_line results are judged by their state, line
 * and error, and failures by the error() text of the listener or stream.
 */
#include "platform/socket/local_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "platform/testing/temp_folder.h"

using namespace std::chrono_literals;
using platform::Deadline;
using platform::socket::LocalListener;
using platform::socket::LocalStream;
using platform::socket::ReadState;

namespace {

struct LocalSocket : ::testing::Test {
  platform::testing::TempFolder dir;
  // Initialized after dir because members are built in declaration order, so dir already holds its
  // folder when file() is called.
  std::string path = dir.file("s");

  // A connected pair: the client and the server's end of it.
  std::pair<LocalStream, LocalStream> Pair(LocalListener& listener) {
    // Connecting comes before accept, because accept does not wait when no connection is queued;
    // it returns an invalid stream at once.
    LocalStream client = LocalStream::connect(listener.path(), Deadline(2000ms));
    // EXPECT rather than ASSERT, since GoogleTest's ASSERT macros only work in functions returning
    // void.
    EXPECT_TRUE(client.valid()) << client.error();
    LocalStream server = listener.accept();
    EXPECT_TRUE(server.valid()) << listener.error();
    return {std::move(client), std::move(server)};
  }
};

// lstat looks at the socket file itself rather than what a link points to. It gives 0 when the
// file is missing, which later checks treat as "gone".
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

}  // namespace

TEST_F(LocalSocket, LinesGoBothWaysThroughAFileOnlyTheUserReaches) {
  auto listener = LocalListener::listen(path);
  ASSERT_TRUE(listener.listening()) << listener.error();
  EXPECT_TRUE(S_ISSOCK(ModeOf(path)));
  // Only the owner may read and write the socket file; group and others get nothing.
  EXPECT_EQ(ModeOf(path) & 0777, 0600u);
  EXPECT_FALSE(listener.accept().valid());  // none waiting: no wait, no error
  EXPECT_EQ(listener.error(), "");

  auto [client, server] = Pair(listener);
  // Both commands go in one write, to check that read_line splits them at the line break. The
  // space in "/a b.rps" checks that spaces stay inside a line.
  ASSERT_TRUE(client.write_all("OPEN /a b.rps\nSTATUS\n", Deadline(1000ms))) << client.error();
  auto first = server.read_line(8192, Deadline(1000ms));
  auto second = server.read_line(8192, Deadline(1000ms));
  ASSERT_TRUE(first.ok()) << first.error;
  EXPECT_EQ(first.line, "OPEN /a b.rps");
  EXPECT_EQ(second.line, "STATUS");
  ASSERT_TRUE(server.write_all("OK\n", Deadline(1000ms)));
  EXPECT_EQ(client.read_line(8192, Deadline(1000ms)).line, "OK");

  listener.close();
  EXPECT_EQ(ModeOf(path), 0u);  // the socket file went with the listener
}

TEST_F(LocalSocket, APathTooLongForASocketAddressIsRefusedByName) {
  // file() joins the folder, a "/" and the name, so a name of max - folder size - 1 characters
  // makes the full path exactly the limit. For example, a 30-character folder with a limit of 100
  // gets a 69-character name: 30 + 1 + 69 = 100.
  const std::string longest = dir.file(std::string(platform::socket::max_path_length() - dir.path().size() - 1, 'x'));
  ASSERT_EQ(longest.size(), platform::socket::max_path_length());
  // The path at exactly the limit still works, so the limit is inclusive and one extra character
  // tips it over.
  EXPECT_TRUE(LocalListener::listen(longest).listening());

  const std::string too_long = longest + "y";
  auto listener = LocalListener::listen(too_long);
  EXPECT_FALSE(listener.listening());
  EXPECT_NE(listener.error().find("too long"), std::string::npos) << listener.error();
  EXPECT_NE(listener.error().find(too_long), std::string::npos) << listener.error();
  auto stream = LocalStream::connect(too_long, Deadline(100ms));
  EXPECT_FALSE(stream.valid());
  EXPECT_NE(stream.error().find("too long"), std::string::npos) << stream.error();
}

TEST_F(LocalSocket, APeerThatNeverAnswersEndsAtTheDeadline) {
  // The listener never accepts: the connection still succeeds (the kernel queues it), and
  // the reader gives up when the time is up, not before.
  auto listener = LocalListener::listen(path);
  auto client = LocalStream::connect(path, Deadline(1000ms));
  ASSERT_TRUE(client.valid()) << client.error();
  ASSERT_TRUE(client.write_all("STATUS\n", Deadline(1000ms)));
  const auto start = std::chrono::steady_clock::now();
  const auto read = client.read_line(8192, Deadline(150ms));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(read.state, ReadState::kTimedOut);
  EXPECT_NE(read.error, "");
  // The lower bound sits 10 ms under the deadline as slack. The upper bound only catches a reader
  // that never gives up.
  EXPECT_GE(took, 140ms);
  EXPECT_LT(took, 5s);
}

TEST_F(LocalSocket, WithoutAListenerConnectingFailsAtOnce) {
  auto none = LocalStream::connect(path, Deadline(5000ms));
  EXPECT_FALSE(none.valid());
  EXPECT_NE(none.error().find(path), std::string::npos) << none.error();
  // With no file at the path, the error carries the system's text for ENOENT.
  EXPECT_NE(none.error().find(std::strerror(ENOENT)), std::string::npos) << none.error();
}

// With a limit of 10, ten characters plus a break make a line and eleven are too long. 50000 bytes
// with no break are refused as too long rather than waiting for the deadline, and a short part
// with no break times out.
TEST_F(LocalSocket, LinesAreCutAtTheLimitAndPartsWaitForTheRest) {
  struct Row {
    std::string sent;
    ReadState state;
    std::string line;
  } rows[] = {
      {"0123456789\n", ReadState::kLine, "0123456789"},  // exactly the limit
      {"\n", ReadState::kLine, ""},
      {"0123456789A\n", ReadState::kTooLong, ""},
      {std::string(50000, 'x'), ReadState::kTooLong, ""},  // never a line break
      {"01234", ReadState::kTimedOut, ""},
  };
  auto listener = LocalListener::listen(path);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.sent.substr(0, 20));
    // A new pair for each row, so bytes a row left unread cannot reach the next row's read.
    auto [client, server] = Pair(listener);
    ASSERT_TRUE(client.write_all(row.sent, Deadline(2000ms))) << client.error();
    const auto read = server.read_line(10, Deadline(100ms));
    EXPECT_EQ(read.state, row.state) << read.error;
    EXPECT_EQ(read.line, row.line);
  }
}

TEST_F(LocalSocket, AReadFromTheEventLoopTakesWhatHasArrivedAndKeepsIt) {
  auto listener = LocalListener::listen(path);
  auto [client, server] = Pair(listener);
  // A deadline of zero is already over, so each read takes only what has arrived and never waits.
  const Deadline now(0ms);
  EXPECT_EQ(server.read_line(100, now).state, ReadState::kTimedOut);
  ASSERT_TRUE(client.write_all("OP", Deadline(1000ms)));
  EXPECT_EQ(server.read_line(100, now).state, ReadState::kTimedOut);
  // "EN x" completes the kept "OP" into "OPEN x". "RA" is kept but has no break, so the next read
  // times out.
  ASSERT_TRUE(client.write_all("EN x\nRA", Deadline(1000ms)));
  EXPECT_EQ(server.read_line(100, now).line, "OPEN x");
  EXPECT_EQ(server.read_line(100, now).state, ReadState::kTimedOut);
}

TEST_F(LocalSocket, APeerThatGoesAwayIsAnErrorNotASignal) {
  auto listener = LocalListener::listen(path);
  auto [client, server] = Pair(listener);
  ASSERT_TRUE(client.write_all("OPE", Deadline(1000ms)));
  // Replacing the client with an empty stream drops its connection, leaving "OPE" unfinished on
  // the server side.
  client = LocalStream();
  const auto read = server.read_line(100, Deadline(1000ms));
  EXPECT_EQ(read.state, ReadState::kClosed);
  // Writing to it would raise SIGPIPE and end the test program.
  EXPECT_FALSE(server.write_all(std::string(1 << 20, 'x'), Deadline(1000ms)));
  EXPECT_NE(server.error(), "");
}

TEST_F(LocalSocket, ASecondListenerIsRefusedWhileTheFirstLives) {
  auto first = LocalListener::listen(path);
  ASSERT_TRUE(first.listening());
  auto second = LocalListener::listen(path);
  EXPECT_FALSE(second.listening());
  // The refusal is told apart from other failures by the words "another listener" in the error.
  EXPECT_NE(second.error().find("another listener"), std::string::npos) << second.error();
  // The refused one removed nothing: the first still takes connections.
  EXPECT_TRUE(LocalStream::connect(path, Deadline(1000ms)).valid());
}

TEST_F(LocalSocket, TheSocketOfADeadListenerIsReplaced) {
  {  // a listener that died without removing its socket file
    // A socket bound and closed without unlinking leaves a socket file that no one listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  ASSERT_TRUE(S_ISSOCK(ModeOf(path)));
  auto stale = LocalStream::connect(path, Deadline(1000ms));
  // Connecting to the leftover file fails, which is what shows it has no live listener.
  EXPECT_FALSE(stale.valid());
  auto listener = LocalListener::listen(path);
  ASSERT_TRUE(listener.listening()) << listener.error();
  EXPECT_TRUE(LocalStream::connect(path, Deadline(1000ms)).valid());
}

TEST_F(LocalSocket, AFileThatIsNoSocketIsNeitherReplacedNorRemoved) {
  dir.Write("s", "keep me");
  auto listener = LocalListener::listen(path);
  EXPECT_FALSE(listener.listening());
  EXPECT_NE(listener.error().find("not a socket"), std::string::npos) << listener.error();
  // The refused listen left the regular file's contents untouched.
  EXPECT_EQ(dir.Read("s"), "keep me");
}

TEST_F(LocalSocket, ClosingRemovesOnlyItsOwnSocketFile) {
  auto old = LocalListener::listen(path);
  // Unlinking the first listener's file lets a second listener bind the same path. The first one's
  // close must then leave the new file alone, which the connect below shows.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  auto now = LocalListener::listen(path);
  ASSERT_TRUE(now.listening()) << now.error();
  old.close();
  EXPECT_TRUE(LocalStream::connect(path, Deadline(1000ms)).valid());
}
