#pragma once

#include <string>

// Serves the control panel's requests that need a file: loading a mesh or a texture,
// opening or saving a scene, saving an image. Shows the file dialog while one is pending
// (each request's own extension offered first: ".obj" for meshes, ".png" for textures
// and images, ".json" for scenes) and, when the user closes it with Ok, serves the
// request. A mesh or texture read from that very file (same canonical path, size and
// modification time; a built-in shape or the default texture when it is their own file)
// is reused; otherwise
// the file is read on the loader thread, and the GL upload and the change to the scene
// wait for a later frame, once the data are ready. A file that cannot be used is reported
// as a message and changes nothing; dismissing the dialog changes nothing either. Runs
// inside the GUI frame, once per frame.
void handleFileDialog();

// True while a request waits, the dialog is open or a load runs; the panel's buttons
// that open the dialog wait until then, so one opening serves one request.
bool fileRequestPending();

// Whether a load that works says so in a line of its own ("Loaded <name>: ..."): a file
// given alone does; the files of a scene do not, the scene sums them up in one line.
enum class LoadedLine { Said, Unsaid };

// Loads the file at path into a new slot of the mesh or texture table in this frame,
// recording its name and source path; returns the 0-based slot, or -1 after saying why
// the file cannot be used or the table is full. For scene files and file arguments.
int loadMeshFile(const std::string& path, LoadedLine line = LoadedLine::Unsaid);
int loadTextureFile(const std::string& path, LoadedLine line = LoadedLine::Unsaid);

// The absolute, resolved form of path that the tables record as a file's source.
std::string sourcePathOf(const std::string& path);

// True from Ok on a file that must be read until its load ends or is cancelled.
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
