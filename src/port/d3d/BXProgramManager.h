#pragma once
// Program managers: compile, bind, delete and feed the OpenGL programs of one program target
// (GL_FRAGMENT_PROGRAM_ARB, GL_VERTEX_PROGRAM_ARB). The device makes one per program type
// it can run and keeps it as long as itself; shader objects compile through it.
//
// Programs are named by GL program names (0 = no program). A manager records the program it
// last bound (0 after construction). All calls act on the current GL context; main thread
// only.

#include <bitset>
#include <cstdint>

#include "port/BXShaderSources.h"

class BXProgramManager {
 public:
  explicit BXProgramManager(uint32_t target);
  virtual ~BXProgramManager() = default;
  BXProgramManager(const BXProgramManager&) = delete;
  BXProgramManager& operator=(const BXProgramManager&) = delete;

  // Nothing for 0. Unbinds first (through BindShader(0)) when id is the bound program.
  virtual void DeleteShader(uint32_t id);
  // Not 0: enables the target and binds the program; 0: disables the target. Records id;
  // binding the program recorded already (with nothing loaded since) makes no GL call.
  virtual void BindShader(uint32_t id);
  // Sets program local parameters first .. first + count - 1 of the program bound now to
  // the four floats at values[4 * i], in one call where the driver takes a range.
  virtual void SetLocalConstants(uint32_t first, const float* values, uint32_t count);
  // The same with the target's environment parameters, shared by all its programs. The
  // manager remembers what it set the first kKeptParameters to: parameters set to what they
  // hold already are not sent again, and the others go as runs of neighbours.
  virtual void SetGlobalConstants(uint32_t first, const float* values, uint32_t count);

  static constexpr uint32_t kKeptParameters = 256;

  uint32_t Target() const { return mTarget; }
  // A number no other manager of this run has: programs belong to the manager (and the
  // context) that made them, and an object that outlives its device must not delete the
  // names of a later one.
  uint32_t Serial() const { return mSerial; }
  uint32_t BoundShader() const { return mBound; }
  // The driver's message about the last program it rejected, and the byte it stopped at
  // (-1 when it gave none); empty after a program it accepted.
  const BXString& LastError() const { return mLastError; }
  int LastErrorPosition() const { return mLastErrorPosition; }

 protected:
  // Generates a program name, binds it to the target (it stays bound; the record of the
  // bound program is not changed) and loads text as an ASCII program. Errors left pending
  // by earlier GL calls are cleared first; the driver's verdict is its error position and
  // error state. Returns the name, or 0 (the program deleted, the error kept) on rejection.
  uint32_t LoadProgram(const BXString& text);

 private:
  void SendGlobalConstants(uint32_t first, const float* values, uint32_t count);

  uint32_t mTarget;
  uint32_t mSerial;
  uint32_t mBound = 0;
  bool mBoundCurrent = false;  // whether GL's target state is what mBound says
  // The environment parameters as this manager last set them; none known at first.
  float mGlobal[kKeptParameters][4] = {};
  std::bitset<kKeptParameters> mGlobalKnown;
  BXString mLastError;
  int mLastErrorPosition = -1;
};

// The manager of one pixel-shader program type: compiles a program for one sampler-target
// configuration.
class BXPixelShaderManager : public BXProgramManager {
 public:
  using BXProgramManager::BXProgramManager;
  // The program name, 0 when the driver rejects the program.
  virtual uint32_t CreateShader(const BXString& text, const BXPSTargetConfig& config) = 0;
};
