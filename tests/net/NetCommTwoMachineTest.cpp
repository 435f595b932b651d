// The connection layer between two processes: the test's transport receives what a second
// program (tests/net/peer/NetPeer.cpp) sends through its own transport over loopback.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "NetFixture.h"

extern char** environ;

namespace {

// The second machine: started with its arguments, its port read from its first line, told to
// go by a line on its standard input.
class PeerProcess {
 public:
  explicit PeerProcess(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    std::string program = KORVALEN_NET_PEER;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&mPid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) mPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    mIn = fdopen(in[1], "w");
    mOut = fdopen(out[0], "r");
    char line[32] = {};
    if (mPid > 0 && std::fgets(line, sizeof line, mOut) != nullptr) mPort = std::atoi(line);
  }
  ~PeerProcess() {
    if (mIn) std::fclose(mIn);
    if (mOut) std::fclose(mOut);
    if (mPid > 0 && mStatus < 0) {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
  }
  int Port() const { return mPort; }
  void Go() {
    std::fputs("go\n", mIn);
    std::fflush(mIn);
  }
  // Whether it has ended (its exit status is then Status()).
  bool Ended() {
    if (mStatus >= 0) return true;
    int status = 0;
    if (waitpid(mPid, &status, WNOHANG) != mPid) return false;
    mStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return true;
  }
  int Status() const { return mStatus; }

 private:
  pid_t mPid = -1;
  FILE* mIn = nullptr;
  FILE* mOut = nullptr;
  int mPort = 0;
  int mStatus = -1;
};

class NetCommTwoMachines : public NetFixture {
 protected:
  static inline uint32_t sKey = 0;
  void SetUp() override {
    NetFixture::SetUp();
    mPort = NetSocket::OpenDirectSocket(false);
    ASSERT_GT(mPort, 0);
    NetComm::sSessionHooks.getKey = [](int dest) { return dest == 3 ? sKey : 0u; };
  }
  // Runs the peer to its end and a little beyond, taking every kind-11 group that arrives.
  std::vector<std::vector<uint32_t>> Run(const std::vector<std::string>& args) {
    PeerProcess peer(args);
    EXPECT_GT(peer.Port(), 0);
    NetCommP::Connect(3, NetMakeAddr(kLocalHost, uint16_t(peer.Port())));
    peer.Go();
    std::vector<std::vector<uint32_t>> groups;
    const auto start = std::chrono::steady_clock::now();
    auto ended = start;
    bool done = false;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
      NetComm::Update();
      NetPktGroup g;
      while (NetComm::Recv(g, 11)) {
        EXPECT_EQ(g.GetFront()->GetPeer(), 3);
        std::vector<uint32_t> words;
        while (!g.IsEnd()) words.push_back(g.ReadBits(32));
        groups.push_back(words);
      }
      if (!done && peer.Ended()) {
        done = true;
        ended = std::chrono::steady_clock::now();
      }
      if (done && std::chrono::steady_clock::now() - ended > std::chrono::milliseconds(300)) break;
      usleep(500);
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(peer.Status(), 0);
    return groups;
  }
  int mPort = 0;
};

TEST_F(NetCommTwoMachines, AScrambledGroupArrivesWholeOnlyWithTheSameKey) {
  sKey = 0x1F2E3D4Cu;
  const int before = NetPacket::GetFreeCount();
  auto groups = Run({std::to_string(mPort), "0x1F2E3D4C", "group"});
  ASSERT_EQ(groups.size(), 1u);
  std::vector<uint32_t> expected;
  for (uint32_t i = 0; i < 600; ++i) expected.push_back(i);
  expected.push_back(0);  // the closing word
  EXPECT_EQ(groups[0], expected);

  sKey = 0x1F2E3D4Du;  // this machine holds another key for the peer: every packet is refused
  groups = Run({std::to_string(mPort), "0x1F2E3D4C", "group"});
  EXPECT_TRUE(groups.empty());
  EXPECT_EQ(NetCommP::GetPendingCount(), 0);
  EXPECT_EQ(NetPacket::GetFreeCount(), before);
}

// The peer's loss draws, computed here from the global generator's start state with an LCG of
// the test's own: a packet is lost when 100 x the draw falls below 20.
std::vector<uint32_t> Survivors(int count, int loss) {
  uint32_t state = 0xC6C104E6u;
  auto step = [&] { return state = state * 1664525u + 1013904223u; };
  std::vector<uint32_t> kept;
  for (int i = 0; i < count; ++i) {
    const uint32_t s1 = step();
    const uint32_t s2 = step();
    const uint32_t draw = (s2 & 0xFFFF0000u) | (s1 >> 16);
    const float f = std::bit_cast<float>((draw >> 9) | 0x3F800000u) - 1.0f;
    if (!(100.0f * f < float(loss))) kept.push_back(uint32_t(i));
  }
  return kept;
}

TEST_F(NetCommTwoMachines, LossDropsExactlyTheDrawnPacketsAndKeepsTheOrder) {
  sKey = 0x00C0FFEEu;
  const auto groups = Run({std::to_string(mPort), "0x00C0FFEE", "stream", "100", "20"});
  std::vector<uint32_t> numbers;
  for (const auto& words : groups) {
    ASSERT_EQ(words.size(), 2u);  // the number and the closing word
    numbers.push_back(words[0]);
  }
  const std::vector<uint32_t> expected = Survivors(500, 20);
  EXPECT_GT(expected.size(), 350u);
  EXPECT_LT(expected.size(), 450u);
  EXPECT_EQ(numbers, expected);
}

}  // namespace
