#pragma once

// The helper process around its requests (Helper.cpp): its signals and
// limits, its confinement, the watcher of the program's end, then the
// requests (Service.h) until the program closes the channel. extra serves
// commands of a test build's own (none in the program's helper).

#include "app/rawdecoder/Service.h"

int RunHelper(int argc, char** argv, const TExtraCommand& extra = {});
