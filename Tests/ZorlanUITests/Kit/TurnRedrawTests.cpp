/*
 * Checks that a TurnRedraw gathers changes of the sources it follows into one redraw on a later
 * turn of the executor. The tests share a small world: they change a source, let runUntilIdle()
 * run the waiting turns and read from the log what was drawn and in what order. The redraw
 * callbacks point back into that world, so it stays where it was built for as long as a redraw can
 * still run.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Published.hpp"
#include "ZorlanFoundation/Signal.hpp"
#include "ZorlanUI/Kit/TurnRedraw.hpp"

namespace zorlan::ui {

// Sources of two kinds that a view follows, a redraw that logs itself, and the executor that runs the turns.
struct TurnRedrawWorld {
    // Declared first and so destroyed last: redraw goes before the sources it follows, and those
    // go before the executor.
    ManualExecutor executor;
    Published<int> count{0};
    Published<std::string> title{""};
    Signal<> changed{"TurnRedrawTest.changed"};
    std::vector<std::string> log;
    std::unique_ptr<TurnRedraw> redraw = std::make_unique<TurnRedraw>([this] { log.push_back("redraw"); });

    TurnRedrawWorld() {
        redraw->follow(count);
        redraw->follow(title);
        redraw->follow(changed);
    }
};

TEST(TurnRedrawTest, ChangesOfOneTurnRedrawOnceOnTheComingTurn) {
    const struct {
        const char* name;
        void (*change)(TurnRedrawWorld&);
        int redraws;
    } cases[] = {
        {"nothing changed", [](TurnRedrawWorld&) {}, 0},
        {"one value", [](TurnRedrawWorld& w) { w.count = 1; }, 1},
        {"a signal", [](TurnRedrawWorld& w) { w.changed.emit(); }, 1},
        {"every source, several times",
         [](TurnRedrawWorld& w) {
             // Five triggers in one turn, three of them values, one a signal and one a plain
             // request, leave a single "redraw" in the log.
             w.count = 1;
             w.title = "a";
             w.changed.emit();
             w.count = 2;
             w.redraw->request();
         },
         1},
        {"unfollowed sources",
         [](TurnRedrawWorld& w) {
             w.redraw->unfollow();
             w.count = 1;
             w.changed.emit();
         },
         0},
        {"drawn of its own accord after the change",
         [](TurnRedrawWorld& w) {
             w.count = 1;
             w.redraw->drawn();
         },
         0},
        {"gone before the turn",
         [](TurnRedrawWorld& w) {
             w.count = 1;
             // The turn asked for by count = 1 is still waiting when its owner goes, and the next
             // change must not reach it either.
             w.redraw.reset();
             w.count = 2;
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TurnRedrawWorld world;
        c.change(world);
        EXPECT_TRUE(world.log.empty()) << "nothing is redrawn within the turn of the change";
        world.executor.runUntilIdle();
        EXPECT_EQ(static_cast<int>(world.log.size()), c.redraws);
        // The last case has reset the pointer, so there is nothing left to ask.
        if (world.redraw) {
            EXPECT_FALSE(world.redraw->pending());
        }
    }
}

TEST(TurnRedrawTest, RedrawsInTheMainExecutorsOrderAndAgainForAChangeDuringTheRedraw) {
    TurnRedrawWorld world;
    // Replaces the redraw that the constructor set up. Count 1 queues its turn between the two
    // posts; that redraw sets 2, which queues behind "work posted after", and at 2 the condition
    // no longer holds, so the chain ends.
    world.redraw = std::make_unique<TurnRedraw>([&world] {
        world.log.push_back("redraw " + std::to_string(*world.count));
        if (*world.count == 1) world.count = 2;  // a redraw that changes what it follows is drawn again, a turn later
    });
    world.redraw->follow(world.count);
    MainExecutor::current().post([&world] { world.log.push_back("work posted before"); });
    world.count = 1;
    MainExecutor::current().post([&world] { world.log.push_back("work posted after"); });

    world.executor.runUntilIdle();
    EXPECT_EQ(world.log, (std::vector<std::string>{"work posted before", "redraw 1", "work posted after", "redraw 2"}));
}

TEST(TurnRedrawTest, ARedrawThatDestroysItsOwnerEndsCleanly) {
    TurnRedrawWorld world;
    world.redraw = std::make_unique<TurnRedraw>([&world] {
        world.log.push_back("redraw");
        // Destroys the TurnRedraw while its own callback is running. The change to 2 afterwards
        // shows that the following ended with it.
        world.redraw.reset();
    });
    world.redraw->follow(world.count);
    world.count = 1;
    world.executor.runUntilIdle();
    world.count = 2;
    world.executor.runUntilIdle();
    EXPECT_EQ(world.log, std::vector<std::string>{"redraw"});
}

}  // namespace zorlan::ui
