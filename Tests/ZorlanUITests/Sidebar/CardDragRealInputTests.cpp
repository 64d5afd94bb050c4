#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <optional>
#include <vector>

#include "SectionTestSupport.hpp"
#include "ZorlanUI/Cards/DocumentCard.hpp"

namespace zorlan::ui {
namespace {

using testing::SectionWorld;

// A card dragged for real by the window system (the test script runs this under Xvfb with the xcb platform, and
// xdotool moves the mouse): released over nothing, the drag ends and the panel forgets it.
class CardDragRealInputTest : public SectionWorld {
public:
    QString xdotool;

    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs an X server and the xcb platform (the test script runs it under xvfb-run), not \""
                         << QGuiApplication::platformName().toStdString() << "\"";
        xdotool = QStandardPaths::findExecutable("xdotool");
        if (xdotool.isEmpty()) GTEST_SKIP() << "needs xdotool to send real input";
    }
};

TEST_F(CardDragRealInputTest, ACardDragReleasedOverNothingEndsAndIsForgotten) {
    instance->documents = {wordCard(1, "Отчёт"), wordCard(2, "Письмо")};
    auto& view = section(DocumentGroup::word(), instance->cardDocuments(DocumentGroup::word()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    std::vector<std::optional<std::uint64_t>> seen;
    const Subscription watching = drag->draggedDocumentID.onChange([&](const auto& id) { seen.push_back(id); });

    QWidget& card = *view.cell(1)->documentCard();
    const QPoint start = card.mapToGlobal(card.rect().center());
    const auto at = [](QPoint point) { return QStringList{QString::number(point.x()), QString::number(point.y())}; };
    QStringList script{"mousemove"};
    script << at(start) << "sleep" << "0.3" << "mousedown" << "1" << "sleep" << "0.2";
    // Sideways within the card, then out of the panel's window to the right, over nothing that takes a drop.
    for (const int step : {6, 14, 30, 60})
        script << "mousemove" << at(start + QPoint(step, 0)) << "sleep" << "0.1";
    script << "mousemove" << at(start + QPoint(500, 0)) << "sleep" << "0.3" << "mouseup" << "1";
    QProcess input;
    input.start(xdotool, script);
    ASSERT_TRUE(input.waitForStarted());
    // The drag runs its own event loop while the button is down; this loop only waits for the input to be played.
    QElapsedTimer clock;
    clock.start();
    while (input.state() != QProcess::NotRunning && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(input.exitStatus(), QProcess::NormalExit);
    testing::settle();

    ASSERT_FALSE(seen.empty()) << "the drag never started";
    EXPECT_EQ(seen.front(), std::optional<std::uint64_t>(1));
    EXPECT_FALSE(drag->draggedDocumentID->has_value());
    EXPECT_FALSE(drag->lastDragTarget->has_value());
    EXPECT_EQ(ids(*instance->documents), (std::vector<std::uint64_t>{1, 2}));
}

}  // namespace
}  // namespace zorlan::ui
