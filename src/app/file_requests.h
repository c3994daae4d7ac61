#pragma once

// Serves the control panel's requests to load a mesh or a texture file: shows the file
// dialog while one is pending and, when the user closes it, reuses a loaded mesh or
// texture of the same file name or loads the file. A file that cannot be used is
// reported on stderr and changes nothing. Runs inside the GUI frame, once per frame.
void handleFileDialog();
