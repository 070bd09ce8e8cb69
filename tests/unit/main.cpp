// Unit tests run off-screen, in a home of their own: the toolkit starts once, without a display,
// and never reads the user's settings.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Application.h"
#include "PrivateHome.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  TPrivateHome home;
  if (!home.ReadyFor("unit tests")) return 1;
  unsetenv("DISPLAY");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Application().Initialize(argc, argv);
  int result = RUN_ALL_TESTS();
  Application().Finalize();
  return result;
}
