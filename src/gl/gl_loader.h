#pragma once

// Loads the OpenGL entry points with glad's own loader (it opens the system GL library
// itself) for the context current on this thread, then installs the editor's call hooks:
// nothing before a call, and after it one glGetError whose failure is written to stderr
// as "ERROR <code> in <function>". Returns false when the entry points cannot be loaded.
bool loadGlFunctions();

// Installs just the hooks; loadGlFunctions calls it.
void installGlCallHooks();
