/*
 * Checks which shader managers a fresh device holds, then replaces that device with a second one,
 * created under log capture, to see that creation reports them.
 */
#include "port/d3d/BXIDirect3DDevice.h"

#include <gtest/gtest.h>

#include "tests/port/d3d/D3DDeviceFixture.h"
#include "support/LogCapture.h"

namespace {

using PortDeviceShaders = D3DDeviceFixture;

TEST_F(PortDeviceShaders, TheDeviceMakesItsProgramManagersAndSaysWhich) {
  // Of the three pixel shader types asked for, ARB alone yields a manager; the other two give
  // null.
  EXPECT_NE(device->GetPixelShaderManager(kBXPSTypeARB), nullptr);
  EXPECT_EQ(device->GetPixelShaderManager(kBXPSTypeATI), nullptr);
  EXPECT_EQ(device->GetPixelShaderManager(kBXPSTypeD3D), nullptr);
  EXPECT_NE(device->GetVertexProgramManager(), nullptr);

  // A device made while the log is captured reports the managers it made.
  ASSERT_EQ(device->Release(), 0u);
  // The count reached zero, so this pointer is stale until CreateDevice fills it again.
  device = nullptr;
  // Capture must start before CreateDevice, or the creation messages checked below would be
  // missed.
  LogCapture log;
  D3DPRESENT_PARAMETERS parameters = TestPresentParameters(kSize, kSize);
  ASSERT_EQ(d3d->CreateDevice(0, 1, window.get(), 0, &parameters, &device), D3D_OK);
  EXPECT_TRUE(log.Contains("ARB fragment program manager made"));
  EXPECT_TRUE(log.Contains("ARB vertex program manager made"));
}

}  // namespace
