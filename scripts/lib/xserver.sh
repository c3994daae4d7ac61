# The virtual X server that the test suites and the benchmarks run under, shared so the
# two cannot drift apart. Source it from the repository's top folder.
#
# -noreset: by default the server resets whenever its last client leaves, and a test
# program that connects during the reset is refused ("Failed to open display"). With one
# client after another, 14 of 300 connections failed that way; with -noreset none did.
XVFB_SERVER_ARGS="-screen 0 1280x1024x24 -noreset"

# Runs a command under a private virtual X server (Mesa's llvmpipe gives the OpenGL 4.5
# core context the editor needs).
under_xvfb() {
  xvfb-run -a -s "$XVFB_SERVER_ARGS" "$@"
}
