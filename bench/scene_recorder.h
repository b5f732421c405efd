// Records the GLU quadric calls of a frame into a BaselineScene. Works only in a program
// linked with -Wl,--wrap for gluNewQuadric, gluSphere, gluCylinder, gluDisk and
// gluQuadricOrientation.
#pragma once

#include "bench/baseline_scene.h"

// Every quadric call from now on until stopRecording lands in scene; the bound texture is
// turned into a slot by its place in textures[5].
void startRecording(BaselineScene& scene, const unsigned textures[5]);
void stopRecording();
