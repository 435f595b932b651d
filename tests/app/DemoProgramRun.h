#pragma once
// The real program run on the demo's data with its test hooks (screenshot and quit after a number
// of frames), its screenshots read back, and world points projected through the camera the demo
// mission's script places.

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "DemoCapabilityFolder.h"
#include "ProgramRun.h"
#include "core/VekMatrix.h"
#include "core/VekQuaternion.h"
#include "support/TempFolder.h"
#include "view/CameraManager.h"

namespace demo_program {

using ::ProgramRun;

// A 24-bit TGA as Screenshot writes it: pixels as red, green, blue, rows from the top.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int x, int y) const {
    return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
  }
};

inline bool ReadTga(const std::string& path, Image& image) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  if (d.size() < 18 || d[2] != 2 || d[16] != 24) return false;
  image.width = d[12] | d[13] << 8;
  image.height = d[14] | d[15] << 8;
  const bool topFirst = (d[17] & 0x20) != 0;
  const size_t start = 18 + size_t(d[0]), pixels = size_t(image.width) * size_t(image.height);
  if (d.size() < start + pixels * 3) return false;
  image.rgb.resize(pixels * 3);
  for (int y = 0; y < image.height; ++y) {
    const int row = topFirst ? y : image.height - 1 - y;
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* bgr = &d[start + (size_t(row) * size_t(image.width) + size_t(x)) * 3];
      uint8_t* out = &image.rgb[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
      out[0] = bgr[2];
      out[1] = bgr[1];
      out[2] = bgr[0];
    }
  }
  return true;
}

// A point's colour under the demo's rain: each channel's median over the 5 x 5 pixels around
// it (clamped to the picture), so that a thin streak crossing the point in one frame does not
// change it. at(x, y) answers a pixel's red, green and blue.
template <typename PixelAt>
std::array<uint8_t, 3> SettledWith(const PixelAt& at, int x, int y, int width, int height) {
  std::array<uint8_t, 3> out{};
  std::array<std::array<uint8_t, 25>, 3> values{};
  int n = 0;
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx, ++n) {
      const auto p = at(std::clamp(x + dx, 0, width - 1), std::clamp(y + dy, 0, height - 1));
      for (int c = 0; c < 3; ++c) values[size_t(c)][size_t(n)] = p[size_t(c)];
    }
  }
  for (int c = 0; c < 3; ++c) {
    std::nth_element(values[size_t(c)].begin(), values[size_t(c)].begin() + 12, values[size_t(c)].end());
    out[size_t(c)] = values[size_t(c)][12];
  }
  return out;
}

inline std::array<uint8_t, 3> Settled(const Image& image, int x, int y) {
  return SettledWith([&](int px, int py) { return image.At(px, py); }, x, y, image.width, image.height);
}

inline std::string Describe(const uint8_t* p) {
  return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) +
         ")";
}
// The demo mission's stored camera shots (demo/mission/demo.lua), which the program starts its
// views at with the test hook KORVALEN_CAMERA_SHOT: 0, the mission's own first view, looks east
// over the floor to the posts; 1 over the middle post from the west; 2 onto the hill's east face;
// 3 onto the basin's water; 4 down onto the floor and its soldiers, the view the in-process
// tests start from (DemoCamera); 5 (the last: the hook takes it for any larger number) onto the
// floor from further back, with the crate, the panel, the grass beyond and the sky where the sun
// stands low ahead: the picture of the floor that the program's screenshots are worked out from
// (FloorPicture).
constexpr int kFloorShot = 4;
constexpr int kFloorPictureShot = 5;
inline VekMatrix DemoCameraShot(int shot) {
  switch (shot) {
    case 0: return VekMatrix(VekQuaternion(-0.0597151f, -0.7045808f, -0.0597151f, 0.7045808f), VekVector3{-52, 14, -2});
    case 1: return VekMatrix(VekQuaternion(-0.1830127f, -0.6830127f, -0.1830127f, 0.6830127f), VekVector3{-24, 8, -4});
    case 2: return VekMatrix(VekQuaternion(-0.1137748f, 0.3556967f, 0.0436741f, 0.9266217f), VekVector3{-57, 26.8f, -35.6f});
    case 3: return VekMatrix(VekQuaternion(-0.2164396f, 0.0f, 0.0f, 0.9762960f), VekVector3{-110, 28.5f, 183});
    case 4: return VekMatrix(VekQuaternion(-0.1736482f, 0.0f, 0.0f, 0.9848078f), VekVector3{-4, 12, 22});
    default: return VekMatrix(VekQuaternion(-0.0957874f, 0.0347388f, 0.0033450f, 0.9947898f), VekVector3{-5, 11, 40});
  }
}

// The view onto the floor, and the views' lens. (The storm mission's second and last shot is
// this view too: the hook's shot 4 takes it.)
inline VekMatrix DemoCamera() { return DemoCameraShot(kFloorShot); }
// The program's picture of the floor.
inline VekMatrix FloorPicture() { return DemoCameraShot(kFloorPictureShot); }

// The pixel (x right, y down) a world point projects to in an image of that size, seen by a
// camera with that matrix and the views' lens.
inline std::pair<int, int> Project(const VekMatrix& m, const VekVector3& p, int width, int height) {
  const VekVector3 d = p - m.GetTranslation();
  const float x = DotProduct(d, m.GetXAxis()), y = DotProduct(d, m.GetYAxis());
  const float z = -DotProduct(d, m.GetZAxis());
  const float tx = std::tan(CameraManager::kFieldOfView / 2.0f);
  const float ty = tx * CameraManager::kAspect;
  return {int((x / (z * tx) + 1.0f) * 0.5f * float(width)),
          int((1.0f - y / (z * ty)) * 0.5f * float(height))};
}

// The same through the demo mission's camera, or another given last.
inline std::pair<int, int> Project(const VekVector3& p, int width, int height,
                                   const VekMatrix& m = DemoCamera()) {
  return Project(m, p, width, height);
}

// The one scattered rock of the demo's props that the mission camera sees: where the seeded
// props stand it on the plain beyond the floor's left edge (the in-process props test checks
// that a rock stands there).
inline const VekVector3 kDemoRockInView{-44.857f, -0.1f, -45.167f};

// The shell's start screen counts 10 s (300 frames at the fixed rate) before it plays; the
// mission's first frame is about the 302nd of the program.
constexpr int kShellFrames = 305;
// A quit frame of RunDemo's that ends the run soon after the last mission frame the run uses:
// the screenshot's (when the run takes one) or the test key's (KORVALEN_KEY_AFTER_FRAMES).
// Every frame is drawn in software, so frames nobody looks at are the costliest part of a run.
constexpr int kQuitSoonAfterUse = -1;
constexpr int kNoScreenshot = 100000;

// The shell's Return on the selected "Play" after its 10th frame, as the keyboard would send it:
// the mission starts at once, its first frame well before the program's 40th, instead of after
// the start screen's countdown.
inline const std::string kPlayAtOnce = "KORVALEN_SHELL_KEY_AFTER_FRAMES=10 KORVALEN_SHELL_KEY=36 ";
constexpr int kShellFramesAtOnce = 40;

inline int QuitFrameFor(int screenshotFrame, int shellFrames = kShellFrames) {
  int last = screenshotFrame < kNoScreenshot ? screenshotFrame : 0;
  if (const char* key = std::getenv("KORVALEN_KEY_AFTER_FRAMES")) last = std::max(last, std::atoi(key) + 1);
  return shellFrames + last + 20;  // the picture is written the frame after it is asked for
}

// The wall-clock reading the demo runs take their random seed from.
constexpr long kDemoSeed = 1000;

// The demo's data with its capability file plus a "generation" line: the tests' display draws
// with Mesa's software rasteriser, on which the program would detect fewer passes (no shadow
// map, no screen copies); the pictures these runs look at are those of a device drawing all of
// them. Made once for the test program.
inline const std::string& DemoDataAllPasses() {
  static const DemoCapabilityFolder folder(KORVALEN_DEMO_DATA, [] {
    std::ifstream in(std::string(KORVALEN_DEMO_DATA) + "/data/_lvl_pc/device.def");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text + "\ngeneration:3\n";
  }());
  return folder.Folder();
}

inline ProgramRun RunDemo(const TempFolder& work, const std::string& options,
                          int screenshotFrame = 20, int quitFrame = kQuitSoonAfterUse,
                          const std::string& hooks = "") {
  if (quitFrame == kQuitSoonAfterUse) quitFrame = QuitFrameFor(screenshotFrame);
  // The player waits out a respawn delay (KORVALEN_PLAYER_WAITS): his spawn screen, whose
  // class preview stands over the middle of the view, stays closed while the mission's camera
  // shots show the world. The views start at the floor's shot unless the hooks name another
  // (the last of a name in the command's environment counts). The mission's random seed, which
  // the program takes from the wall clock, is fixed, so that every run of a test plays the same
  // match and draws the same pictures.
  const std::string command =
      "KORVALEN_CAMERA_SHOT=" + std::to_string(kFloorShot) + " KORVALEN_SEED_TIME=" + std::to_string(kDemoSeed) +
      " " + hooks +
      "KORVALEN_PLAYER_WAITS=1 KORVALEN_DATA=" + DemoDataAllPasses() + " XDG_STATE_HOME=" + work.File("state") +
      " XDG_DATA_HOME=" + work.File("data") +
      " SDL_AUDIODRIVER=dummy LC_ALL=C KORVALEN_SCREENSHOT_AFTER_FRAMES=" +
      std::to_string(screenshotFrame) +
      " KORVALEN_QUIT_AFTER_FRAMES=" + std::to_string(quitFrame) +
      // The GL driver is unloaded before the leak check runs, which then cannot name its blocks;
      // the program's own leaks are checked by the headless runs. The time limit only stops a
      // hung run (tests/CMakeLists.txt): a windowed run draws the terrain in software, which
      // took over 300 s on a loaded machine.
      " ASAN_OPTIONS=detect_leaks=0 timeout " KORVALEN_RUN_GUARD " " KORVALEN_PROGRAM " " + options + " 2>" +
      work.File("err");
  return RunProgramCommand(command, work.File("err"));
}

// The windowed run at the floor's picture shot: its 20th mission frame serves every test of the
// program that looks at that picture, so the program draws it once; the player's screenshot
// key (P), pressed after the 49th, saves a second picture a second later
// ("screenshot_0001.tga"), which the material panel's scroll test compares with the first. The
// shell's Return on "Play" starts the mission at once: the start screen's countdown, drawn in
// software, is nobody's picture here.
inline const std::string kFloorPictureHook = "KORVALEN_CAMERA_SHOT=" + std::to_string(kFloorPictureShot) + " ";
constexpr int kFloorShotFrame = 20;
constexpr int kFloorShotKeyAfter = kFloorShotFrame + 29;
struct FloorShot {
  TempFolder work;
  ProgramRun run = RunDemo(work, "/win /nosound /fixedrate 30", kFloorShotFrame,
                           kShellFramesAtOnce + kFloorShotKeyAfter + 1 + 20,
                           kFloorPictureHook + kPlayAtOnce + "KORVALEN_KEY_AFTER_FRAMES=" +
                               std::to_string(kFloorShotKeyAfter) + " KORVALEN_KEY=35 ");
};
inline const FloorShot& FloorShotRun() {
  static const FloorShot shot;
  return shot;
}

// The hue of a pixel in degrees (0 red, 60 yellow, 120 green, 180 cyan, 300 magenta), or -1 for a
// pixel too grey to have one (the bump quad's specular light whitens it only partly).
inline float Hue(const uint8_t* p) {
  const float r = p[0], g = p[1], b = p[2];
  const float hi = std::max({r, g, b}), lo = std::min({r, g, b});
  if (hi < 60.0f || hi - lo < 0.3f * hi) return -1.0f;
  float h = 0.0f;
  if (hi == r) {
    h = 60.0f * (g - b) / (hi - lo);
  } else if (hi == g) {
    h = 120.0f + 60.0f * (b - r) / (hi - lo);
  } else {
    h = 240.0f + 60.0f * (r - g) / (hi - lo);
  }
  return h < 0.0f ? h + 360.0f : h;
}

inline float HueDistance(float a, float b) {
  const float d = std::fabs(a - b);
  return std::min(d, 360.0f - d);
}

}  // namespace demo_program
