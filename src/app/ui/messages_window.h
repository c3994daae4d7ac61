#pragma once

// The messages as the window shows them: the newest one on a single line of the control
// panel, and a "Messages" window listing them all with their times, which can be
// cleared. Both inside an already started Dear ImGui frame.

class LoadRunner;

// The panel's status row: a "Messages" button that opens the window, then either the
// running load's progress and "Cancel" or the newest message, coloured by its kind.
void drawStatusRow(LoadRunner& loads);

// The "Messages" window, while it is open.
void drawMessagesWindow();

// Whether the "Messages" window is open; the button opens it, its close box shuts it.
bool& messagesWindowOpen();
