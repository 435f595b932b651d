#pragma once
// Ports for a test's own sockets that nothing else on the machine is handed meanwhile: a block
// of consecutive UDP ports above the privileged ones and outside the system's ephemeral range
// (/proc/sys/net/ipv4/ip_local_port_range), from which the kernel gives a port to any socket
// that asks for one of its own at any moment (a port taken from there, let go and bound again
// later may be gone by then). The block is drawn by scripts/free-ports, which the LAN tests'
// copies take theirs from too: one piece of block arithmetic, tested by
// tests/scripts/free_ports_test.py. Every port of the block is bound on every address and let
// go before it is handed out; the script draws from a random start so that tests side by side
// do not meet.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace testports {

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
  const std::string command = std::string(KORVALEN_FREE_PORTS) + " " + std::to_string(count);
  // A port the script saw free may be bound before the test binds it: a few draws.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::FILE* out = popen(command.c_str(), "r");
    if (!out) return 0;
    long base = -1;
    if (std::fscanf(out, "%ld", &base) != 1) base = -1;
    if (pclose(out) != 0 || base < 1024 || base + count - 1 > 65535) return 0;
    bool free = true;
    for (long p = base; p < base + count && free; ++p) free = testports::PortFree(int(p));
    if (free) return uint16_t(base);
  }
  return 0;
}
