// Interim camera (being replaced by the full one).
#include "fx/resources.h"

cCamera::~cCamera() {}
int cCamera::addKey(cTag*) { return 0; }
void cCamera::update(float) {}
