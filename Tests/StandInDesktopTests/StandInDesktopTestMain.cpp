/*
 * Hands the arguments to the shared Qt runner and returns its result.
 */
#include "Support/QtTestMain.hpp"

int main(int argc, char** argv) {
    return zorlan::testing::runQtTests(argc, argv);
}
