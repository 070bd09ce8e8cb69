// The caption shown again after the caption file changed: for the person a pointer move would
// reach where the pointer rests, and for no one else. Pointer steps go through the form's entry
// points; a refresh runs on a caption marked "stale" (or on the caption as it is).

#include <gtest/gtest.h>

#include <optional>

#include "PointerScript.h"
#include "foto.h"

namespace {

struct TRefreshStep {
  std::optional<TPointerStep> Pointer;  // none: the caption file changed, the refresh runs
  const char* Caption;                  // afterwards: "stale", "" or "text" (any person's text)
};

struct TRefreshCase {
  const char* Name;
  std::vector<TRefreshStep> Steps;
};

void PrintTo(const TRefreshCase& c, std::ostream* out) {
  *out << c.Name;
}

constexpr std::nullopt_t kRefresh = std::nullopt;
constexpr int kNoOneX = 770, kNoOneY = 120;

std::vector<TRefreshCase> RefreshCases() {
  return {
      {"resting on a person", {{Move("tovrin", 5, 5), "text"}, {kRefresh, "text"}}},
      {"resting on no one",
       {{Move("tovrin", 5, 5), "text"}, {Move(kNoOneX, kNoOneY), ""}, {kRefresh, "stale"}}},
      {"dragging the photograph over a person",
       {{Move(kNoOneX, kNoOneY), ""},
        {Down(mbLeft, kNoOneX, kNoOneY), ""},
        {Move("tovrin", 5, 5), ""},
        {kRefresh, "stale"},
        {Move(kNoOneX, kNoOneY), "stale"},
        {Up(mbLeft, kNoOneX, kNoOneY), "stale"},
        {kRefresh, "stale"}}},
      // The first move off shows the text and the leave after it empties the caption; the
      // moves that follow show the person's text again, as long as the person holds the capture.
      {"a person holding the capture, the pointer off them",
       {{Move("tovrin", 5, 5), "text"},
        {Down(mbLeft, "tovrin", 5, 5), "text"},
        {Move(kNoOneX, kNoOneY), ""},
        {Move(kNoOneX + 1, kNoOneY), "text"},
        {kRefresh, "text"},
        // After the release the person's text stays, and follows an edit, until the pointer
        // leaves a person again.
        {Up(mbLeft, kNoOneX + 1, kNoOneY), "text"},
        {kRefresh, "text"}}},
      {"the caption emptied by leaving a person",
       {{Move("tovrin", 5, 5), "text"}, {LeaveWindow(), ""}, {kRefresh, "stale"}}},
  };
}

class RefreshCaption : public ::testing::TestWithParam<TRefreshCase> {};

TEST_P(RefreshCaption, ShowsWhatAMoveThereWould) {
  TForm1 form;
  form.AfterConstruction();
  form.QFWaitingGradient1->SetEnabled(false);
  int index = 0;
  for (const TRefreshStep& step : GetParam().Steps) {
    if (step.Pointer) {
      Play(form, *step.Pointer);
    } else {
      form.Udaje->SetCaption("stale");
      form.RefreshCaption();
    }
    const std::string caption = form.Udaje->Caption();
    const std::string expected = step.Caption;
    SCOPED_TRACE("step " + std::to_string(index) + ": " +
                 (step.Pointer ? ToString(*step.Pointer) : "refresh"));
    if (expected == "text")
      EXPECT_TRUE(caption != "" && caption != "stale") << caption;
    else
      EXPECT_EQ(caption, expected);
    ++index;
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, RefreshCaption, ::testing::ValuesIn(RefreshCases()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace

// The person the keyboard walk has focused shows their caption, and it follows an edit too;
// once Escape has emptied the caption line, an edit shows nothing.
TEST(RefreshCaptionByKeyboard, TheFocusedPersonsCaptionFollowsAnEdit) {
  TForm1 form;
  form.AfterConstruction();
  form.QFWaitingGradient1->SetEnabled(false);
  form.SetFocusedControl(form.FindControl("tovrin"));
  ASSERT_EQ(form.Udaje->CaptionText(), TForm1::ReadCaption("tovrin"));
  form.Udaje->SetCaption("stale");
  form.RefreshCaption();
  EXPECT_EQ(form.Udaje->CaptionText(), TForm1::ReadCaption("tovrin"));
  form.KeyDown(VK_ESCAPE, 0);
  ASSERT_EQ(form.Udaje->Caption(), "");
  form.RefreshCaption();
  EXPECT_EQ(form.Udaje->Caption(), "");
}
