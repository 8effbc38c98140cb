// A window on the offscreen platform with a scripted Host, shown, working in a temporary
// folder that is both the current folder and the program folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <QAction>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

#include "app/rgn_make.h"
#include "window/scripted_host.h"
#include "tests/support/fixtures.h"

namespace kirlo::testing {

class WindowTest : public ::testing::Test {
protected:
    WindowTest() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder.path());
        window = std::make_unique<rgn_make>(&host);
        window->w.programFolder = folder.path();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ~WindowTest() override {
        window.reset();
        std::filesystem::current_path(previous_);
    }

    void Touch(const std::string& name) { std::ofstream(folder / name) << "x"; }

    // Clicks a menu-bar item where the user would.
    void ClickMenu(QAction* item) {
        QMenuBar* bar = window->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(item).center());
    }

    TempFolder folder;
    ScriptedHost host;
    std::unique_ptr<rgn_make> window;

private:
    std::filesystem::path previous_;
};

}  // namespace kirlo::testing
