/*
 * Caches the state of one GL program target so that repeated binds and unchanged environment
 * parameters cost no GL calls. Loading a program binds it without updating the record, so it marks
 * the record stale and the next bind goes to GL whatever its id. Environment parameters are
 * compared with the manager's own copy, which is right only while they are set through this
 * manager.
 */
#include "port/d3d/BXProgramManager.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "port/d3d/BXGL.h"

namespace {

// GetError reports one error flag per call; a context has only a few flags, so a bounded
// loop clears them all even from a context that keeps reporting one (a lost context).
constexpr int kMaxPendingErrors = 16;

uint32_t sLastSerial = 0;

}  // namespace

BXProgramManager::BXProgramManager(uint32_t target) : mTarget(target), mSerial(++sLastSerial) {}

void BXProgramManager::DeleteShader(uint32_t id) {
  if (id == 0) return;
  // Moves the record off a name that GL may hand out again, and disables the target before its
  // program goes.
  if (id == mBound) BindShader(0);
  GLuint name = id;
  gGL.DeleteProgramsARB(1, &name);
}

void BXProgramManager::BindShader(uint32_t id) {
  if (mBoundCurrent && id == mBound) return;
  mBoundCurrent = true;
  if (id != 0) {
    gGL.Enable(mTarget);
    gGL.BindProgramARB(mTarget, id);
  } else {
    gGL.Disable(mTarget);
  }
  mBound = id;
}

// Local parameters belong to the bound program rather than the target, so no copy is kept to
// compare with.
void BXProgramManager::SetLocalConstants(uint32_t first, const float* values, uint32_t count) {
  if (!values || count == 0) return;
  if (gGL.ProgramLocalParameters4fvEXT) {
    gGL.ProgramLocalParameters4fvEXT(mTarget, first, GLsizei(count), values);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    gGL.ProgramLocalParameter4fvARB(mTarget, first + i, values + 4 * size_t(i));
  }
}

void BXProgramManager::SetGlobalConstants(uint32_t first, const float* values, uint32_t count) {
  if (!values) return;
  // Whether parameter first + i holds values[4 * i] already; remembers it when not.
  auto kept = [&](uint32_t i) {
    const uint32_t index = first + i;
    // An index that wraps round or lies past the kept ones counts as changed, so it is always
    // sent.
    if (index < first || index >= kKeptParameters) return false;
    const float* value = values + 4 * size_t(i);
    // The comparison is of bits: 0.0 and -0.0 differ, and an identical NaN matches.
    if (mGlobalKnown[index] && std::memcmp(mGlobal[index], value, sizeof mGlobal[index]) == 0) {
      return true;
    }
    std::memcpy(mGlobal[index], value, sizeof mGlobal[index]);
    mGlobalKnown[index] = true;
    return false;
  };
  uint32_t i = 0;
  while (i < count) {
    if (kept(i)) {
      ++i;
      continue;
    }
    // With first 10, count 4 and only parameter 11 unchanged, this sends 10 alone, then 12 and 13
    // together.
    uint32_t end = i + 1;
    while (end < count && !kept(end)) ++end;
    SendGlobalConstants(first + i, values + 4 * size_t(i), end - i);
    i = end;
  }
}

void BXProgramManager::SendGlobalConstants(uint32_t first, const float* values, uint32_t count) {
  if (gGL.ProgramEnvParameters4fvEXT) {
    gGL.ProgramEnvParameters4fvEXT(mTarget, first, GLsizei(count), values);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    gGL.ProgramEnvParameter4fvARB(mTarget, first + i, values + 4 * size_t(i));
  }
}

uint32_t BXProgramManager::LoadProgram(const BXString& text) {
  for (int i = 0; i < kMaxPendingErrors && gGL.GetError() != GL_NO_ERROR; ++i) {
  }
  mLastError.clear();
  mLastErrorPosition = -1;
  if (text.size() > size_t(INT_MAX)) {
    mLastError = "program text too long";
    return 0;
  }

  GLuint name = 0;
  gGL.GenProgramsARB(1, &name);
  gGL.BindProgramARB(mTarget, name);
  mBoundCurrent = false;  // GL's binding is the new program now, not the recorded one
  gGL.ProgramStringARB(mTarget, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(text.size()), text.data());
  GLint position = -1;
  gGL.GetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
  GLenum error = gGL.GetError();
  // Name 0 is GL's default program object, which could accept the text, but 0 means rejection to
  // callers.
  if (position == -1 && error == GL_NO_ERROR && name != 0) return name;

  const GLubyte* message = gGL.GetString(GL_PROGRAM_ERROR_STRING_ARB);
  if (message && message[0]) {
    mLastError = reinterpret_cast<const char*>(message);
  } else {
    char code[32];
    std::snprintf(code, sizeof code, "GL error 0x%04X", unsigned(error));
    mLastError = code;
  }
  mLastErrorPosition = position;
  gGL.DeleteProgramsARB(1, &name);
  return 0;
}
