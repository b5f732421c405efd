// tinygltf's model types, for the files that build or write a glTF model. Debian's
// libtinygltf holds the implementation; the declarations need neither stb header.
#pragma once

#define TINYGLTF_NO_INCLUDE_STB_IMAGE
#define TINYGLTF_NO_INCLUDE_STB_IMAGE_WRITE
#include <tiny_gltf.h>
