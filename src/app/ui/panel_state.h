#pragma once

// What the control panel keeps from one frame to the next.
struct PanelState {
    // The built-in shape chosen for ADD, its index in kBuiltinMeshNames; -1 before the
    // user chooses.
    int selectedPrimitive = -1;
    // The object count the list was last drawn with: a larger count means objects were
    // added, and the list scrolls to show the newest.
    int objectCountShown = 0;
};
