// Until the application exists, `zorlan` loads a simulated desktop from a scenario file and shows what the window
// platform sees of it; the command line and the report live in the application module, where they are tested.
#include <iostream>
#include <string_view>
#include <vector>

#include "Zorlan/Program/CommandLine.hpp"
#include "ZorlanFoundation/Localization.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    zorlan::loadDefaultStringTable();
    return zorlan::runProgram(arguments, std::cout, std::cerr);
}
