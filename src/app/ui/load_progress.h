#pragma once

#include "app/load_runner.h"

// The running load's row, inside an already started Dear ImGui frame: the file's name and
// a progress bar of the bytes read, and a "Cancel" button that cancels it. Draws nothing
// when no load runs.
void drawLoadProgress(LoadRunner& loads);
