#pragma once

// The application's main loop: one instance per bundle, the delegate, termination signals. The
// executable's main() is this; the launch benchmark's probe runs the same after adding test devices.
//
// Threads: the main thread.
int applicationMain(int argc, char* argv[]);
