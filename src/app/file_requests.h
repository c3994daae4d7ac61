#pragma once

// Serves the control panel's requests to load a mesh or a texture file: shows the file
// dialog while one is pending and, when the user closes it, reuses the mesh or texture
// read from that very file (same canonical path, size and modification time; a built-in
// shape or the default texture when it is their own file) or loads the file. A file that
// cannot be used is reported and changes nothing; a mesh that loads with faces dropped is
// reported too. Runs inside the GUI frame, once per frame.
void handleFileDialog();
