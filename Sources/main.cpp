// The `zorlan` executable: the application entry takes it from here.
#include "ZorlanApp/ProgramEntry.hpp"

int main(int argc, char** argv) {
    return zorlan::runZorlan(argc, argv);
}
