#pragma once

// The free window helpers live below the workspace model now; this name stays for the subsystems
// above that still include it from here.
#include "windows/WindowHelpers.h"
