// The photo's metadata part is tested with Qt Core alone, in a home of its own: an event loop
// for the watch of files, and no toolkit GUI to start or link.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "PrivateHome.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  TPrivateHome home;
  if (!home.ReadyFor("photo tests")) return 1;
  QCoreApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
