// A second machine for the transport tests: sends kind-11 groups to the test's transport.
//   net_peer <test port> <key> <mode> [latency loss]
// Prints its own direct port, waits for a line on standard input, then sends:
//   mode "group": one 3-packet group whose words count 0, 1, 2, ...
//   mode "stream": 500 one-packet groups numbered 0 to 499, ten per 10 ms, under the drag
//   (latency in ms, loss in percent), until the drag holds nothing.
// The network clock runs on the real clock. Exits 0 when done.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/transport/NetComm.h"
#include "net/transport/NetDrag.h"
#include "net/transport/NetSocket.h"

namespace {
uint32_t gKey = 0;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: net_peer <port> <key> <mode> [latency loss]\n");
    return 2;
  }
  const uint16_t testPort = uint16_t(std::atoi(argv[1]));
  gKey = uint32_t(std::strtoul(argv[2], nullptr, 0));
  const bool stream = std::strcmp(argv[3], "stream") == 0;
  NetSocket::GetSettings().loopbackOnly = true;
  NetSocket::GetSettings().ownAddr = 0x7F000001u;
  NetComm::sSessionHooks.getKey = [](int) { return gKey; };
  netEnabled = true;
  netIsHost = false;
  netHostIndex = -1;
  netCurMaxHosts = 1;
  NetComm::Init();
  NetComm::Create(false);
  if (stream && argc >= 6) NetDrag::SetSettings(true, 3000, std::atoi(argv[4]), std::atoi(argv[5]));
  NetDrag::Create(false);
  const int port = NetSocket::OpenDirectSocket(false);
  if (port == 0) return 3;
  std::printf("%d\n", port);
  std::fflush(stdout);
  char line[16];
  if (std::fgets(line, sizeof line, stdin) == nullptr) return 4;
  NetCommP::Connect(NetComm::kHostBase, NetMakeAddr(0x7F000001u, testPort));

  if (!stream) {
    NetPktGroup g;
    for (uint32_t i = 0; i < 600; ++i) g.WriteBits(i, 32);  // 2400 bytes: three packets
    g.EndWrite();
    NetComm::Send(NetComm::kHostBase, 11, &g);
    return 0;
  }
  for (uint32_t i = 0; i < 500; ++i) {
    NetPktGroup g;
    g.WriteBits(i, 32);
    g.EndWrite();
    NetComm::Send(NetComm::kHostBase, 11, &g);
    if (i % 10 == 9) {
      usleep(10000);
      NetComm::AdvanceTime(false);
    }
  }
  for (int spins = 0; NetDrag::GetHeldCount() > 0 && spins < 1000; ++spins) {
    usleep(5000);
    NetComm::AdvanceTime(false);
  }
  return NetDrag::GetHeldCount() == 0 ? 0 : 5;
}
