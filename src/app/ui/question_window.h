#pragma once

struct Editor;

// The oldest question waiting (see app/question.h) as a modal window in the middle of the
// editor's window, inside an already started Dear ImGui frame: nothing else of the GUI
// takes input until a button is pressed. Its widgets are probed as "question" (the
// window) and "question/<button>".
void drawQuestion(Editor& editor);
