#pragma once
// BXIDirect3DVertexShader: a vertex shader made from a vertex-shader text file: the input
// declarations (which program input register receives each vertex-element usage and index)
// and the compiled ARB vertex program. Whatever the parse leaves in its source is used: a
// file that does not begin with a section header gives an empty text, nothing declared and
// program 0.
//
// Reference counted (IUnknown, count 0 after construction); the program is deleted with
// the shader. Main thread only, with the device's context current.

#include <cstdint>
#include <span>

#include "port/BXShaderSources.h"
#include "port/IUnknown.h"

class BXIDirect3DVertexShader : public IUnknown {
 public:
  // data: the 32-bit little-endian key followed by the file's text, which ends at the first
  // NUL or at the end of the block.
  explicit BXIDirect3DVertexShader(std::span<const uint8_t> data);
  ~BXIDirect3DVertexShader() override;

  uint32_t GetKey() const { return mKey; }
  const BXVSDecls& GetDecls() const { return mDecls; }
  // The vertex program; 0 when it was rejected or there is no device.
  uint32_t GetProgram() const { return mProgram; }

 private:
  uint32_t mKey = 0;
  BXVSDecls mDecls;
  uint32_t mProgram = 0;
  uint32_t mManagerSerial = 0;  // the manager that made mProgram
};
