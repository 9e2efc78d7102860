#include "NYXStandardStreams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

void NYXOpenClosedStandardStreams()
{
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; stream++)
    {
        if (fcntl(stream, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // the lowest free number: this one, as those below are open by now
        int null = open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != stream)
        {
            dup2(null, stream);
            close(null);
        }
    }
}

bool NYXCloseStandardOutput(const char *program)
{
    // a write that failed before has set the error mark; closing writes out the rest
    bool failed = std::ferror(stdout) != 0;
    errno = 0;
    failed = std::fclose(stdout) != 0 || failed;
    int reason = errno;
    if (!failed)
        return true;
    if (reason)
        std::fprintf(stderr, "%s: cannot write standard output: %s\n", program, std::strerror(reason));
    else
        std::fprintf(stderr, "%s: cannot write standard output\n", program);
    return false;
}
