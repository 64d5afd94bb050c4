#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <cstdlib>
#include <cstring>

namespace zorlan::testing {

// The main() of a test binary that shows views: one QApplication per process, offscreen unless the caller chose a
// platform (the real-input tests run under Xvfb with "xcb"), and one look whatever the machine's desktop settings —
// the Fusion style in its light palette and DejaVu Sans — so screenshots compare from run to run. Listing the tests
// makes no application: gtest lists them before any display is needed.
inline int runQtTests(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return RUN_ALL_TESTS();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The offscreen platform would otherwise pick up a scale factor from the environment of whoever runs it.
    setenv("QT_SCALE_FACTOR", "1", 1);
    unsetenv("QT_SCREEN_SCALE_FACTORS");
    unsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setPalette(QApplication::style()->standardPalette());
    QFont font("DejaVu Sans");
    font.setPixelSize(13);
    QApplication::setFont(font);
    return RUN_ALL_TESTS();
}

}  // namespace zorlan::testing
