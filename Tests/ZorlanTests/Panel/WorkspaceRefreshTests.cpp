#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "WorkspaceControllerFixture.hpp"
#include "ZorlanFoundation/Logger.hpp"

namespace zorlan {
namespace {

// One instance on display 1's desktop 101 (panel at the right edge, work area 0…1224 × 900), with Word, Excel and
// an ordinary application whose windows a test adds.
class RefreshTest : public PanelWorld {
public:
    static constexpr std::int32_t word = 10, excel = 11, notes = 12;
    std::shared_ptr<WorkspaceController> instance;

    void SetUp() override {
        sim.addApplication(word, "com.microsoft.Word", "Microsoft Word");
        sim.addApplication(excel, "com.microsoft.Excel", "Microsoft Excel");
        sim.addApplication(notes, "com.example.notes", "Заметки");
    }

    std::uint32_t window(std::uint32_t number, std::int32_t pid, std::string title,
                         mac::Rect frame = {0, 0, 1224, 900}) {
        mac::SimWindow window;
        window.number = number;
        window.ownerPID = pid;
        window.spaces = {101};
        window.title = std::move(title);
        window.frame = frame;
        sim.addWindow(window);
        return number;
    }
    // Starts the instance and lets its first reading happen (the first pass only starts a settle period).
    void start() {
        instance = started();
        // The first reading at 1.0 s starts the discovery's scan of ordinary windows; the pass it asks for reads them.
        executor.advance(1.3);
    }
    std::vector<std::uint32_t> cardWindows() const {
        std::vector<std::uint32_t> windows;
        for (const auto& card : *instance->documents) windows.push_back(card.windowID.value_or(0));
        return windows;
    }
    std::uint64_t idOf(std::uint32_t number) const {
        for (const auto& [id, window] : instance->windowIDs)
            if (window == number) return id;
        ADD_FAILURE() << "window " << number << " has no card id";
        return 0;
    }
    const OfficeDocument* card(std::uint32_t number) const {
        for (const auto& each : *instance->documents)
            if (each.windowID == number) return &each;
        return nullptr;
    }
};

TEST_F(RefreshTest, APassPublishesTheMembersAsCards) {
    window(1, word, "Отчёт");
    window(2, excel, "Бюджет");
    window(3, notes, "Заметка");
    start();
    EXPECT_FALSE(*instance->membershipStale);
    EXPECT_EQ(cardWindows(), (std::vector<std::uint32_t>{1, 2, 3}));
}

}  // namespace
}  // namespace zorlan
