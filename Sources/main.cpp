#include <iostream>

#include "ZorlanFoundation/AtomicFile.hpp"
#include "ZorlanFoundation/Uuid.hpp"

int main() {
    std::cout << "Zorlan\n"
              << "Application Support: " << zorlan::applicationSupportDirectory().string() << "\n"
              << "Session: " << zorlan::Uuid::random().uuidString() << "\n";
    return 0;
}
