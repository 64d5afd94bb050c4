// The interface has no code of its own; this unit keeps its header compiling on its own.
#include "ZorlanWindowPlatform/Strip/NativeWindowBackend.hpp"
