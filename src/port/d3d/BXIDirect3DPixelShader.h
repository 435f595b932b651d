#pragma once
// BXIDirect3DPixelShader: a pixel shader made from a pixel-shader text file. At creation it
// picks the first program type, in the order "arb", "ati", "d3d", whose section has text and
// for which the device has a manager, and compiles that section once per target block;
// later configurations are compiled on demand (CreateInstance) while drawing. A shader whose
// file does not parse, or has no section the device can compile, has no program type and
// no instances: the device treats it as no pixel program.
//
// Reference counted (IUnknown, count 0 after construction); programs are deleted with the
// shader. Main thread only, with the device's context current.

#include <cstdint>
#include <span>

#include "port/BXShaderSources.h"
#include "port/IUnknown.h"

class BXPixelShaderManager;

class BXIDirect3DPixelShader : public IUnknown {
 public:
  // One compiled configuration; program 0 when the driver rejected it.
  struct Instance {
    uint32_t program;
    BXPSTargetConfig config;
  };

  // data: the 32-bit little-endian key (the CRC-32 of the shader's bytecode) followed by
  // the file's text, which ends at the first NUL or at the end of the block.
  explicit BXIDirect3DPixelShader(std::span<const uint8_t> data);
  ~BXIDirect3DPixelShader() override;

  // Compiles the text for one more configuration and appends the instance {id, config},
  // also when the id is 0 (the driver rejected it: one warning per shader). 0 for a shader
  // without a program type.
  uint32_t CreateInstance(const BXPSTargetConfig& config);

  uint32_t GetKey() const { return mKey; }
  bool HasProgramType() const { return mHasType; }
  BXPSType GetType() const { return mType; }  // meaningful only with a program type
  const BXString& GetText() const { return mText; }
  const BXVector<Instance>& GetInstances() const { return mInstances; }

 private:
  // The manager this shader's programs belong to; null without a type, or when the device
  // that made them is gone.
  BXPixelShaderManager* Manager() const;

  uint32_t mKey = 0;
  BXPSType mType = kBXPSTypeARB;
  bool mHasType = false;
  bool mWarned = false;            // a rejected program has been reported
  uint32_t mManagerSerial = 0;     // the manager that compiles for this shader
  BXString mText;
  BXVector<Instance> mInstances;
};
