// The parts of the module, each adding its names to it.
#pragma once

#include <pybind11/pybind11.h>

void bindPoses(pybind11::module_& module);
void bindPictures(pybind11::module_& module);
