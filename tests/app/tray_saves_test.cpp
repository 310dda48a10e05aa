// What the tray icon leaves unsaved, as the kernel reports the settings file's
// replacements.
#include <gtest/gtest.h>

#include "tests/app/tray_fixture.h"

namespace {

using ui::MouseButton;
using ui::sim::EndReason;

TEST_F(TrayTest, ADoubleClickOnAVisibleWindowOnlyBringsItToTheFront) {
  At(100, [this] {
    Main().CheckBox1->UserClick();
    const std::size_t fronted = sim_.Fronted().size();
    settings_.TakeWrites();
    DoubleClick(MouseButton::Left);
    ExpectShownInPlace();
    EXPECT_GT(sim_.Fronted().size(), fronted) << "brought to the front";
    EXPECT_EQ(Main().ClientHeight(), 450);
    EXPECT_TRUE(Main().Button1->Enabled());
    EXPECT_EQ(settings_.TakeWrites(), 0);
    EXPECT_TRUE(sim_.Menus().empty());
  });
  RunProgram(1000, EndReason::TimeUp);
}

}  // namespace
