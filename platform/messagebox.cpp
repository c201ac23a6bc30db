#include "platform/messagebox.h"

#include <cstdio>

void messageBox(const char* text, const char* caption, cMessageIcon)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
}
