// Stand-ins for the PNG and JPEG loaders until they are built; they accept
// nothing, so the dispatch passes over them.
#include "image/format.h"

__attribute__((weak)) int detectPNG(cStream*) { return -1; }
__attribute__((weak)) int detectJPEG(cStream*) { return -1; }
__attribute__((weak)) int cFormatPNG::load(cStream*) { return -1; }
__attribute__((weak)) int cFormatJPEG::load(cStream*) { return -1; }
