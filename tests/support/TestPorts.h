#pragma once
// Ports for a test's own sockets that nothing else on the machine is handed meanwhile: a block
// of consecutive UDP ports above the privileged ones and outside the system's ephemeral range
// (/proc/sys/net/ipv4/ip_local_port_range), from which the kernel gives a port to any socket
// that asks for one of its own at any moment (a port taken from there, let go and bound again
// later may be gone by then). Every port of the block was free when drawn (bound on every
// address and let go); the block is drawn from a random start so that tests side by side do
// not meet. scripts/free-ports draws the same blocks for the LAN tests' copies.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>

namespace testports {

// The system's ephemeral range; the kernel's default when it cannot be read.
inline void EphemeralRange(int& low, int& high) {
  low = 32768;
  high = 60999;
  if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
    int a = 0, b = 0;
    if (std::fscanf(f, "%d %d", &a, &b) == 2 && a <= b) {
      low = a;
      high = b;
    }
    std::fclose(f);
  }
}

inline bool PortFree(int port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(uint16_t(port));
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  const bool free = bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
  close(fd);
  return free;
}

}  // namespace testports

// The first port of a free block of `count` ports, or 0 when there is none.
inline uint16_t TestPortBlock(int count) {
  int low = 0, high = 0;
  testports::EphemeralRange(low, high);
  // Block k holds the ports k * count to k * count + count - 1: those wholly below the range
  // from 1024 on, then those wholly above it up to 65535.
  const int belowFirst = (1024 + count - 1) / count;
  const int below = std::max(0, low / count - belowFirst);
  const int aboveFirst = (high + count) / count;
  const int above = std::max(0, 65536 / count - aboveFirst);
  const int blocks = below + above;
  if (blocks == 0) return 0;
  std::random_device seed;
  const int start = int(seed() % unsigned(blocks));
  for (int i = 0; i < blocks && i < 4096; ++i) {
    const int n = (start + i) % blocks;
    const int base = (n < below ? belowFirst + n : aboveFirst + n - below) * count;
    bool free = true;
    for (int p = base; p < base + count && free; ++p) free = testports::PortFree(p);
    if (free) return uint16_t(base);
  }
  return 0;
}
