// Which bus addresses the accessibility watch connects to, on real sockets made here.
#include "BusAddress.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// A Unix socket listening at `path` (or in the abstract namespace as `name`), closed at the end.
class Listener {
 public:
  // The socket is bound and listening once this returns, so an address can be checked against it
  // at once. `name` must leave one byte of sun_path free, for the null before or after it.
  explicit Listener(const std::string& name, bool abstract = false) : socket_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un place{};
    place.sun_family = AF_UNIX;
    // An abstract name starts after a null byte, which the zeroed structure already holds; a path
    // starts at the first byte.
    std::memcpy(place.sun_path + (abstract ? 1 : 0), name.data(), name.size());
    // The extra byte counts the null that ends a path or leads an abstract name. An abstract name
    // is every byte within the length, so passing the whole structure's size would bind a
    // different name, padded with nulls.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
    EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&place), length), 0) << std::strerror(errno);
    EXPECT_EQ(::listen(socket_, 4), 0);
  }
  // Closing frees an abstract name but leaves a path's socket file behind, which TearDown removes
  // with its folder.
  ~Listener() { ::close(socket_); }

 private:
  int socket_;
};

// Gives each test a new folder of its own for socket files.
class BusAddressTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/arrays-bus-address-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string folder_;
};

TEST_F(BusAddressTest, OnlyAUnixSocketOfTheUsersIsTakenAndWrittenAgainAsLibdbusReadsIt) {
  // The space, comma, semicolon and equals sign need escaping in a bus address, where the last
  // three separate its parts.
  const std::string bus = folder_ + "/a bus, with; odd=name";
  const Listener path_listener(bus);
  // Abstract names are not kept apart by folders, so the process number keeps test runs at the
  // same time from colliding.
  const std::string abstract = "arrays-bus-address-test-" + std::to_string(::getpid());
  const Listener abstract_listener(abstract, true);
  // Each escape is the byte in hexadecimal: the comma, 0x2c, becomes %2c. The results are compared
  // as text, so the lower-case digits matter.
  const std::string escaped_bus = folder_ + "/a%20bus%2c%20with%3b%20odd%3dname";
  struct Case {
    std::string addresses;
    std::string checked;  // empty: none taken
    bool refused;         // when none is taken: refused, rather than nothing listening there
    std::string says;     // a part of the reason
  };
  const Case cases[] = {
      {"unix:path=" + escaped_bus, "unix:path=" + escaped_bus, false, ""},
      {"unix:path=" + escaped_bus + ",guid=0123456789abcdef0123456789abcdef",
       "unix:path=" + escaped_bus + ",guid=0123456789abcdef0123456789abcdef", false, ""},
      {"unix:abstract=" + abstract, "unix:abstract=" + abstract, false, ""},
      // The first usable entry of several.
      {"tcp:host=localhost,port=1;unix:path=" + folder_ + "/none;unix:path=" + escaped_bus, "unix:path=" + escaped_bus,
       false, ""},
      {"unixexec:path=/usr/bin/touch,argv1=" + folder_ + "/ran", "", true, "is not a Unix socket (\"unixexec:\""},
      {"tcp:host=127.0.0.1,port=4", "", true, "is not a Unix socket"},
      {"autolaunch:", "", true, "is not a Unix socket"},
      {"unix:tmpdir=/tmp", "", true, "names no socket"},
      {"unix:path=" + escaped_bus + ",abstract=" + abstract, "", true, "both a path and an abstract socket"},
      {"unix:path=" + folder_ + "/b%zz.sock", "", true, "cannot be read"},
      {"unix:path=" + folder_, "", true, "is not a socket"},
      {"", "", true, "cannot be read"},
      {"unix:path=" + folder_ + "/none", "", false, "No such file or directory"},
      {"unix:abstract=nothing-listens-here-" + std::to_string(::getpid()), "", false, "cannot connect"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.addresses);
    // Both start afresh for each case, so that no reason or refusal carries over from the one
    // before.
    std::string why;
    bool refused = false;
    const std::string checked = platform::BusAddress::Checked(each.addresses, why, refused);
    EXPECT_EQ(checked, each.checked);
    if (each.checked.empty()) {
      EXPECT_EQ(refused, each.refused);
      EXPECT_NE(why.find(each.says), std::string::npos) << why;
    }
  }
}

TEST_F(BusAddressTest, ASocketFileOfAnotherUsersIsRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "only root can give a socket file to another user";
  const std::string bus = folder_ + "/bus";
  const Listener listener(bus);
  // Binding creates the socket file, so the owner can change only after the listener exists. The
  // listener stays open, which leaves the owner as the ground for refusal.
  ASSERT_EQ(::chown(bus.c_str(), 65534, 65534), 0);
  std::string why;
  bool refused = false;
  EXPECT_EQ(platform::BusAddress::Checked("unix:path=" + bus, why, refused), "");
  EXPECT_TRUE(refused);
  EXPECT_NE(why.find("is another user's"), std::string::npos) << why;
}

// Each control byte, 0x7f among them, turns into one question mark.
TEST(BusAddressQuoted, IsOneLineOfBoundedLengthCutBetweenCharacters) {
  EXPECT_EQ(platform::BusAddress::Quoted("a\nb\tc\x7f"), "a?b?c?");
  // The dots come on top of the limit: a limit of 10 gives 13 characters.
  EXPECT_EQ(platform::BusAddress::Quoted(std::string(100000, 'x'), 10), "xxxxxxxxxx...");
  // "żż" is four bytes: a cut at three keeps the first character whole.
  EXPECT_EQ(platform::BusAddress::Quoted("\xc5\xbc\xc5\xbc", 3), "\xc5\xbc...");
}

}  // namespace
