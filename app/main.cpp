// The process entry: everything else lives in the core library.
#include "app/startup.h"

int main(int argc, char** argv)
{
    return runPlayer(argc, argv);
}
