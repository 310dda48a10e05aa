// An end whose save fails: the user who asked for it gets the error box; an end the
// system asked for (a signal, the end of the session, the display gone) has nobody to
// click the box, so its text goes to the system's record of errors and the program ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>

#include "tests/app/program_fixture.h"

namespace {

using ui::sim::EndReason;

enum class Asker { Exit, TrayExit, System };

struct FailingEnd {
  const char* name;
  Asker asker;
  bool in_a_run;
};

void PrintTo(const FailingEnd& end, std::ostream* out) { *out << end.name; }

class FailingEndTest : public ProgramTest, public ::testing::WithParamInterface<FailingEnd> {
 protected:
  // From now on every save fails: the settings' folder is a plain file.
  void MakeSettingsUnwritable() {
    std::ofstream(settings_.Path() + "plain-file") << "x";
    module_directory_ = settings_.Path() + "plain-file/";
  }
  std::string CannotWriteMessage() const {
    return "nach " + module_directory_ + "vesmo.ini kann nicht geschrieben werden.";
  }
  void AskToEnd(Asker asker) {
    switch (asker) {
      case Asker::Exit:
        Main().Button4->UserClick();
        break;
      case Asker::TrayExit:
        Main().Exit1->UserClick();
        break;
      case Asker::System:
        sim_.SystemAsksToEnd();
        break;
    }
    ADD_FAILURE() << "nothing runs after the end";
  }
};

constexpr std::uint64_t kEndAt_ms = 1000;

TEST_P(FailingEndTest, ShowsTheBoxOnlyToTheUserWhoAskedAndEndsEitherWay) {
  const FailingEnd& end = GetParam();
  server_.default_reply.never = true;  // a run sits in its first transfer
  if (end.in_a_run) At(100, [this] { Main().Button1->UserClick(); });
  At(500, [this] { MakeSettingsUnwritable(); });
  const bool asked_by_user = end.asker != Asker::System;
  // A user's end waits for the box's OK, given a minute later.
  if (asked_by_user) sim_.AnswerNextBox(ui::DialogResult::Ok, 60'000);
  At(kEndAt_ms, [this, &end] { AskToEnd(end.asker); });

  const auto result = RunProgram(600'000, EndReason::Exited);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_FALSE(Main().Visible());
  if (asked_by_user) {
    ASSERT_EQ(sim_.Boxes().size(), 1u);
    EXPECT_EQ(sim_.Boxes()[0].request.text, CannotWriteMessage());
    EXPECT_EQ(sim_.Boxes()[0].request.caption, "Vesmo 2.0");
    EXPECT_EQ(sim_.Boxes()[0].request.icon, ui::MessageIcon::Error);
    EXPECT_TRUE(sim_.ErrorsReported().empty());
    EXPECT_EQ(sim_.Now(), kEndAt_ms + 60'000) << "ended once the box was answered";
  } else {
    EXPECT_TRUE(sim_.Boxes().empty());
    ASSERT_EQ(sim_.ErrorsReported().size(), 1u);
    EXPECT_EQ(sim_.ErrorsReported()[0].text, CannotWriteMessage());
    EXPECT_EQ(sim_.ErrorsReported()[0].at_ms, kEndAt_ms);
    EXPECT_EQ(sim_.Now(), kEndAt_ms) << "ended at once";
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, FailingEndTest,
                         ::testing::Values(FailingEnd{"Exit", Asker::Exit, false},
                                           FailingEnd{"TrayExitInARun", Asker::TrayExit, true},
                                           FailingEnd{"System", Asker::System, false},
                                           FailingEnd{"SystemInARun", Asker::System, true}),
                         [](const ::testing::TestParamInfo<FailingEnd>& info) {
                           return info.param.name;
                         });

}  // namespace
