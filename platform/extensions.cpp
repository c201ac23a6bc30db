#include "platform/extensions.h"

int (*wglSwapIntervalEXT)(int) = nullptr;
int (*wglMakeContextCurrentARB)(void*, void*, void*) = nullptr;

void initExtensions()
{
}
