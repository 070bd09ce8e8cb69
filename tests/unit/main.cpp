// Unit tests run off-screen: the toolkit starts once, without a display.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Application.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Application().Initialize(argc, argv);
  int result = RUN_ALL_TESTS();
  Application().Finalize();
  return result;
}
