// How the program keeps its heap: set once at start, before any window or GL context exists.
// Everything that stands for the program in a measurement sets it the same way.
#pragma once

// Mesa's software renderer takes and frees 64 KB blocks all through a frame; with the C
// library's default trimming the top of the heap goes back to the kernel and is faulted in
// again dozens of times a frame, which halves the frame rate at High Quality. Keeping the
// freed heap costs under a megabyte (docs/performance.md).
void keepFreedHeap();
