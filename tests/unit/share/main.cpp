// The tests of sharing a photo run off-screen, in a home of their own: the toolkit's painting
// and fonts without a display, and the program they start finds none either.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>

#include "PrivateHome.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  TPrivateHome home;
  if (!home.ReadyFor("share tests")) return 1;
  unsetenv("DISPLAY");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
