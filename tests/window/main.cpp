// The window tests' entry point: each run of this program (ctest runs one test a run) gets a
// desktop session of its own before its first test, so that runs side by side, the user's
// desktop and a second copy of the suite never meet.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Session.h"

namespace {

class TSessionEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    FSession = std::make_unique<TTestSession>();
    if (!FSession->Ready()) {
      std::fprintf(stderr, "window tests: no session of their own: %s\n",
                   FSession->Problem().c_str());
      FSession.reset();
      std::exit(1);
    }
  }
  void TearDown() override { FSession.reset(); }

 private:
  std::unique_ptr<TTestSession> FSession;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Google Test owns the environment from here.
  ::testing::AddGlobalTestEnvironment(new TSessionEnvironment);
  return RUN_ALL_TESTS();
}
