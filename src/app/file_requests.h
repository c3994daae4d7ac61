#pragma once

// Serves the control panel's requests to load a mesh or a texture file: shows the file
// dialog while one is pending and, when the user closes it with Ok, reuses a loaded mesh
// or texture of the same file name or starts loading the file on the loader thread. The
// GL upload and the change to the scene wait for a later frame, once the data are ready;
// a file that cannot be used is reported as a message and changes nothing. Runs inside
// the GUI frame, once per frame.
void handleFileDialog();

// True from Ok on a file that must be read until its load ends or is cancelled. The load
// buttons are disabled meanwhile, and pending requests wait.
bool loadInProgress();

// True while the running load's file is still being read on the loader thread, before
// its upload, which takes frames of its own.
bool loadIsReading();

// The running load's row: the file's name and a progress bar of the bytes read, and a
// "Cancel" button. Draws nothing when no load runs.
void drawLoadProgress();

// Stops the running load: nothing is added, and what it read is freed.
void cancelLoad();

// Cancels any load and joins the loader thread; the next load starts it again. For the
// end of the program, so that closing the window never waits for a whole file.
void stopLoading();
