#pragma once

// Serves the control panel's requests to load a mesh or a texture file: shows the file
// dialog while one is pending and, when the user closes it, reuses a loaded mesh or
// texture of the same file name or loads the file. A file that cannot be used is
// reported and changes nothing; dismissing the dialog changes nothing either. Runs
// inside the GUI frame, once per frame.
void handleFileDialog();

// True while a load is asked for or the dialog is open; the panel's load buttons wait
// until then, so one opening serves one request.
bool fileRequestPending();
