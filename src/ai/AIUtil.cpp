#include "ai/AIUtil.h"

#include "ai/path/PathFinder.h"
#include "ai/path/PathManager.h"

namespace {

constexpr AIUtil::Step kInitSteps[] = {
    {"PathManager::Initialize", &PathManager::Initialize},
    {"PathFinder::Initialize", &PathFinder::Initialize},
};

constexpr AIUtil::Step kResetSteps[] = {
    {"PathManager::Reset", &PathManager::Reset},
    {"PathFinder::Reset", &PathFinder::Reset},
};

}  // namespace

std::span<const AIUtil::Step> AIUtil::InitSteps() { return kInitSteps; }
std::span<const AIUtil::Step> AIUtil::ResetSteps() { return kResetSteps; }

void AIUtil::Init() {
  for (const Step& s : kInitSteps) s.run();
}

void AIUtil::Reset() {
  for (const Step& s : kResetSteps) s.run();
}
