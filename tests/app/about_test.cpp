// The About window: modal, held inside whatever handler opened it, hidden on close.
#include <gtest/gtest.h>

#include "tests/app/program_fixture.h"

namespace {

using ui::sim::EndReason;

// Adds nothing to the fixture: it gives these tests a suite name of their own, while At,
// RunProgram, server_, sim_ and opened_addresses_ come from ProgramTest.
class AboutTest : public ProgramTest {};

// Steps are queued with At at simulated milliseconds and play out inside RunProgram; the checks
// after it see the final state.
TEST_F(AboutTest, HoldsARunUntilClosedThenTheOverdueTransferGoesOutAtOnce) {
  At(100, [this] { Main().Button1->UserClick(); });
  At(1000, [this] { Main().Button5->UserClick(); });
  At(2000, [this] {
    EXPECT_TRUE(About().Visible());
    EXPECT_TRUE(About().IsModal());
    EXPECT_EQ(Main().TrayIcon1->IconIndex(), 1) << "the icon keeps showing the run";
    Main().Button2->UserClick();  // the main window takes no input meanwhile
  });
  At(250'000, [this] {
    // Counted before the click below, because closing the window lets the held transfer out at
    // this same simulated time.
    EXPECT_EQ(server_.requests.size(), 1u) << "no transfer while the About window is open";
    About().Button3->UserClick();
  });
  // The run has to be ended before time is up, since ExpectIdleAfterRun looks for an idle program.
  At(260'000, [this] { Main().Button2->UserClick(); });
  RunProgram(300'000, EndReason::TimeUp);
  // Two facts in one list: the second request bears the time of the close, 250'000, so it was
  // neither sent early nor put off further; and that it came at all shows the Button2 click at
  // 2000 did not end the run.
  EXPECT_EQ(server_.RequestTimes(), (std::vector<std::uint64_t>{100, 250'000}));
  EXPECT_FALSE(About().Visible());
  ExpectIdleAfterRun();
}

// Two rounds, one for each way of closing: Button3 first, then UserClose. The second opening also
// shows that the first close left the window usable.
TEST_F(AboutTest, CloseButtonAndTitleBarBothHideItAndItReopensUnchanged) {
  At(100, [this] { Main().Button5->UserClick(); });
  At(200, [this] {
    EXPECT_TRUE(About().Visible());
    EXPECT_EQ(About().Left(), 410);
    EXPECT_EQ(About().Top(), 269);
    About().Button3->UserClick();
  });
  At(300, [this] {
    EXPECT_FALSE(About().Visible());
    EXPECT_TRUE(Main().Visible());
    Main().Button5->UserClick();
  });
  At(400, [this] {
    EXPECT_TRUE(About().Visible());
    About().UserClose();
  });
  At(500, [this] {
    EXPECT_FALSE(About().Visible());
    EXPECT_FALSE(About().IsModal());
    EXPECT_TRUE(app_.FormTakesInput(Main())) << "the main window takes input again";
  });
  RunProgram(1000, EndReason::TimeUp);
}

TEST_F(AboutTest, MailAndWebButtonsHandTheirAddressesOverAndStayOpen) {
  At(100, [this] { Main().Button5->UserClick(); });
  At(200, [this] { About().Button1->UserClick(); });
  At(300, [this] { About().Button2->UserClick(); });
  // A second press of the same button, so the list below proves both the order and that a button
  // works more than once.
  At(400, [this] { About().Button1->UserClick(); });
  At(500, [this] { EXPECT_TRUE(About().Visible()); });
  RunProgram(1000, EndReason::TimeUp);
  EXPECT_EQ(opened_addresses_, (std::vector<std::string>{TForm2::kMailAddress, TForm2::kWebAddress,
                                                         TForm2::kMailAddress}));
  // With a start position of 0, rfind can match only at index 0, so this is a prefix test; any
  // other text gives npos.
  EXPECT_EQ(std::string(TForm2::kMailAddress).rfind("mailto:", 0), 0u);
  EXPECT_TRUE(sim_.Boxes().empty());
}

// From the keyboard alone: E-mail holds the focus when About first shows, so Enter opens
// the mail address, once.
TEST_F(AboutTest, EnterOnTheFirstShowOpensTheMailAddressOnce) {
  At(100, [this] { Main().Button5->UserClick(); });
  At(200, [this] {
    // Checked before the key is sent, as Enter acts on the control that has the focus.
    EXPECT_EQ(About().ActiveControl(), About().Button1);
    About().UserKey(ui::Key::Enter);
  });
  At(300, [this] {
    EXPECT_EQ(opened_addresses_, (std::vector<std::string>{TForm2::kMailAddress}));
    EXPECT_TRUE(About().Visible()) << "the window stays open";
    About().UserKey(ui::Key::Tab);
    EXPECT_EQ(About().ActiveControl(), About().Button2);
  });
  RunProgram(1000, EndReason::TimeUp);
  // Looked at again after the run: neither the Tab nor the remaining time may have opened a second
  // address.
  EXPECT_EQ(opened_addresses_, (std::vector<std::string>{TForm2::kMailAddress}));
}

// Most runs never open the About window: it is realised as it is first opened, once, while
// the main window is realised at start-up.
TEST_F(AboutTest, IsRealisedWhenFirstOpenedNotAtStartUp) {
  At(100, [this] {
    EXPECT_TRUE(Main().Realised());
    // Must come before the click, which is what realises the window.
    EXPECT_FALSE(About().Realised());
    Main().Button5->UserClick();
  });
  At(200, [this] {
    EXPECT_TRUE(About().Realised());
    EXPECT_TRUE(About().Visible());
    About().Button3->UserClick();
  });
  // A second opening and closing, which must not add a third entry to the list checked below.
  At(300, [this] { Main().Button5->UserClick(); });
  At(400, [this] { About().Button3->UserClick(); });
  RunProgram(1000, EndReason::TimeUp);
  // An ASSERT, because the lines below index both entries and would read past the end of a shorter
  // list.
  ASSERT_EQ(sim_.Realised().size(), 2u);
  EXPECT_EQ(sim_.Realised()[0].form, "Form1");
  EXPECT_EQ(sim_.Realised()[0].at_ms, 0u);
  EXPECT_EQ(sim_.Realised()[1].form, "Form2");
  // 100 is the time of the first click on Button5, not of the second at 300.
  EXPECT_EQ(sim_.Realised()[1].at_ms, 100u);
}

TEST_F(AboutTest, TheWindowIsLaidOutAsDesigned) {
  // The window is inspected without being opened, so these values must already hold before its
  // first show.
  At(100, [this] {
    TForm2& a = About();
    EXPECT_EQ(a.ClientWidth(), 380);
    EXPECT_EQ(a.ClientHeight(), 341);
    EXPECT_EQ(a.border_style, ui::BorderStyle::Dialog);
    EXPECT_EQ(a.GetColor(), ui::colors::Teal);
    EXPECT_EQ(a.Label1->Caption(), "Vesmo 2.0");
    // The notice lines are blank: one blank, and nothing at all.
    EXPECT_EQ(a.Label2->Caption(), " ");
    EXPECT_EQ(a.Label3->Caption(), "");
    EXPECT_NE(a.Label4->Caption().find("2001"), std::string::npos) << a.Label4->Caption();
    // The name is streamed so that a failure tells which of the four labels it was.
    for (const ui::Label* wrapped : {a.Label2, a.Label3, a.Label5, a.Label8}) {
      EXPECT_TRUE(wrapped->word_wrap) << wrapped->Name();
    }
    EXPECT_FALSE(a.Label4->word_wrap);
    EXPECT_NE(a.Label8->Caption().find("beta testers"), std::string::npos) << a.Label8->Caption();
    EXPECT_EQ(a.Label5->Caption(),
              "Visit my website for more information, updates and other freeware programs.");
    EXPECT_EQ(a.Label6->Caption(), "Please send me bug reports, comments, suggestions etc.");
    EXPECT_EQ(a.Label7->Caption(), "Thanks for your attention.");
    EXPECT_EQ(a.Button1->Caption(), "E-mail");
    // EnterOnTheFirstShowOpensTheMailAddressOnce relies on this order: Enter reaches Button1, and
    // one Tab leads to Button2.
    EXPECT_EQ(a.Button1->TabOrder(), 0) << "E-mail has the focus when first shown";
    EXPECT_EQ(a.Button2->Caption(), "Website");
    EXPECT_EQ(a.Button3->Caption(), "Close Window");
    EXPECT_EQ(a.Label8->Parent(), a.Panel1);
  });
  // Without this call the queued checks above would not run and the test would pass empty.
  RunProgram(1000, EndReason::TimeUp);
}

}  // namespace
