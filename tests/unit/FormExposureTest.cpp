// The form's reports of its window coming into sight and going out of it: every control hears
// of each change, in creation order, and a control made while the window is out of sight hears
// of it at once. The native window reports showing and hiding through the same entry point.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <string>
#include <vector>

#include "Form.h"
#include "ThreadTesting.h"

namespace {

// A control that writes each report it hears into a shared transcript.
class TExposureProbe : public TGraphicControl {
 public:
  TExposureProbe(TForm* owner, std::vector<std::string>* log, std::string name)
      : TGraphicControl(owner), FLog(log), FName(std::move(name)) {}

 protected:
  void ExposedChanged(bool Exposed) override {
    FLog->push_back(FName + (Exposed ? " shown" : " hidden"));
  }

 private:
  std::vector<std::string>* FLog;
  std::string FName;
};

// Each case: the reports of the window system in order, and the transcript they give.
struct TReportCase {
  const char* Name;
  std::vector<bool> Reports;
  std::vector<std::string> Expected;
};

TEST(FormExposure, EveryControlHearsOfEachChangeInCreationOrder) {
  const TReportCase cases[] = {
      {"shown, hidden, shown",
       {true, false, true},
       {"a shown", "b shown", "a hidden", "b hidden", "a shown", "b shown"}},
      {"the first report is heard even when it says hidden", {false}, {"a hidden", "b hidden"}},
      {"repeated reports are no change",
       {true, true, false, false},
       {"a shown", "b shown", "a hidden", "b hidden"}},
  };
  for (const TReportCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> log;
    TForm form;
    EXPECT_FALSE(form.Exposed()) << "a window never shown is out of sight";
    form.Create<TExposureProbe>(&log, "a");
    form.Create<TExposureProbe>(&log, "b");
    EXPECT_TRUE(log.empty()) << "no report, no news";
    for (bool report : c.Reports) form.WindowExposed(report);
    EXPECT_EQ(form.Exposed(), c.Reports.back());
    EXPECT_EQ(log, c.Expected);
  }
}

TEST(FormExposure, AControlMadeWhileTheWindowIsOutOfSightHearsOfItAtOnce) {
  std::vector<std::string> log;
  TForm form;
  form.Create<TExposureProbe>(&log, "before any report");
  form.WindowExposed(false);
  form.Create<TExposureProbe>(&log, "made while hidden");
  form.WindowExposed(true);
  form.Create<TExposureProbe>(&log, "made while shown");
  EXPECT_EQ(log, (std::vector<std::string>{"before any report hidden", "made while hidden hidden",
                                           "before any report shown", "made while hidden shown"}));
}

TEST(FormExposure, TheNativeWindowReportsShowingAndHiding) {
  std::vector<std::string> log;
  TForm form;
  form.SetClientWidth(40);
  form.SetClientHeight(20);
  form.Create<TExposureProbe>(&log, "probe");
  form.Show();
  ASSERT_TRUE(SpinUntil([&] {
    QCoreApplication::processEvents();
    return form.Exposed();
  }));
  form.Close();
  ASSERT_TRUE(SpinUntil([&] {
    QCoreApplication::processEvents();
    return !form.Exposed();
  }));
  EXPECT_EQ(log, (std::vector<std::string>{"probe shown", "probe hidden"}));
}

}  // namespace
