// tessary-model-reader: the media effect library's model reader, a process
// of its own (see model_reader.h). The library starts it with the socket as a
// descriptor and its own process id: tessary-model-reader FD PARENT.
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "model_reader.h"

int main(int argc, char** argv)
{
    struct stat info {};
    int fd = argc == 3 ? std::atoi(argv[1]) : -1;
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) {
        std::fprintf(stderr, "%s: started by the media effect library, not by hand\n", MODEL_READER_PROGRAM);
        return 2;
    }
    // Ends with the process that started it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != pid_t(std::atol(argv[2])))
        return 0;
    serveModelRequests(fd);
}
