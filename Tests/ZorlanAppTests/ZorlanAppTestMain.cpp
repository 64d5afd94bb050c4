#include <cstdlib>

#include "Support/QtTestMain.hpp"

namespace zorlan::testing {
// SingleCopyChannelTests.cpp: a bare copy of the program, as a process of its own.
extern const char* const singleCopyProbeVariable;
int runSingleCopyProbe(int argc, char** argv);
}  // namespace zorlan::testing

int main(int argc, char** argv) {
    // The single-copy tests start this binary again as copies of the program that launch at the same moment, stop
    // and go on.
    if (std::getenv(zorlan::testing::singleCopyProbeVariable)) return zorlan::testing::runSingleCopyProbe(argc, argv);
    return zorlan::testing::runQtTests(argc, argv);
}
