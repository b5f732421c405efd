/*
 * Sets malloc's trim threshold to 256 << 20 bytes, 256 MiB.
 */
#include "app/freed_heap.h"

#include <malloc.h>

void keepFreedHeap() { mallopt(M_TRIM_THRESHOLD, 256 << 20); }
