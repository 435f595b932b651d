#pragma once
// The "SHDR" chunk of shader definitions, shared by the reader (pcVuvShaderDef) and the
// project's writer. A chunk tree; integers little-endian.
//
//   SHDR
//     RTYP  render-type name, NUL-terminated, at most 256 bytes with the NUL
//     NAME  definition name, likewise
//     INFO  u32 pipeline wanted on level-2 hardware; u8 vertex-format support (bits 0-5)
//     PIPE  one per pipeline provided:
//       INFO  u32 pipeline, u32 states, u32 vertex programs, u32 pixel programs (first)
//       VSP_  VS__ children in index order (u32 n, n bytes of bytecode)
//       PSP_  PS__ children in index order
//       STAT  one per state given (after the programs it uses):
//         INFO  u32 state index, u32 passes (1-4)
//         PASS  one per pass in order:
//           INFO  u32 pass flags (first)
//           PVS_  u32 lighting variant (0-254), u32 vertex-program index; zero or more
//           PPS_  u32 pixel-program index

#include <cstdint>

#include "core/VekChunkFormat.h"

namespace vuv::shdr {

inline constexpr uint32_t kTagSHDR = vek::chunk::MakeTag("SHDR");
inline constexpr uint32_t kTagRTYP = vek::chunk::MakeTag("RTYP");
inline constexpr uint32_t kTagNAME = vek::chunk::MakeTag("NAME");
inline constexpr uint32_t kTagINFO = vek::chunk::MakeTag("INFO");
inline constexpr uint32_t kTagPIPE = vek::chunk::MakeTag("PIPE");
inline constexpr uint32_t kTagVSP = vek::chunk::MakeTag("VSP_");
inline constexpr uint32_t kTagPSP = vek::chunk::MakeTag("PSP_");
inline constexpr uint32_t kTagVS = vek::chunk::MakeTag("VS__");
inline constexpr uint32_t kTagPS = vek::chunk::MakeTag("PS__");
inline constexpr uint32_t kTagSTAT = vek::chunk::MakeTag("STAT");
inline constexpr uint32_t kTagPASS = vek::chunk::MakeTag("PASS");
inline constexpr uint32_t kTagPVS = vek::chunk::MakeTag("PVS_");
inline constexpr uint32_t kTagPPS = vek::chunk::MakeTag("PPS_");

inline constexpr uint32_t kMaxNameBytes = 256;
inline constexpr uint32_t kMaxPasses = 4;
inline constexpr uint32_t kMaxVariant = 254;
// The least bytes one record of a "PIPE" count takes: a program chunk is a header and its
// length word; a state a "STAT" header with its "INFO" child.
inline constexpr uint32_t kMinProgramBytes = 8 + 4;
inline constexpr uint32_t kMinStateBytes = 8 + 8 + 8;

}  // namespace vuv::shdr
