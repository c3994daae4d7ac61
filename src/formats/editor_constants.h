#pragma once

// Values the file formats and the editor above them must agree on: a scene file holds
// what the editor shows, so both take the same built-in names and the same view limits.
// Kept here, in the lowest layer, so every layer can include it.

// A file names a built-in shape or the default texture as "builtin:<name>".
inline constexpr const char* kBuiltinPrefix = "builtin:";

// Built-in shapes in the order of the mesh table's first slots.
inline constexpr int kBuiltinMeshCount = 5;
inline constexpr const char* kBuiltinMeshNames[kBuiltinMeshCount] = {"sphere", "cube", "cylinder", "torus", "cone"};

// The default texture.
inline constexpr const char* kBuiltinTextureName = "sun";

// The view: the vertical field of view (the zoom) in degrees, the orbit's pitch either
// way in degrees (at 90 the camera's up would fall along its view), and how far the
// camera may stand from the point it looks at: "Fit view" stands it back far enough for a
// model hundreds of thousands of units across, and no further, so that what it does is
// saved and opened again (the far plane goes as far out as the camera needs).
inline constexpr float kMinFov = 1.0f;
inline constexpr float kMaxFov = 150.0f;
inline constexpr float kMaxPitch = 89.0f;
inline constexpr float kMaxCameraDistance = 1000000.0f;

inline constexpr double kPi = 3.14159265358979323846;
// The float the view's angles are turned into radians with: one step below the float
// nearest to pi, as the editor always has, so saved scenes look as they did.
inline constexpr float kViewPi = 3.1415925f;
