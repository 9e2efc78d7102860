// Entry point of the wyfr executable. The application core comes later; until then the executable
// reports what this build contains.
#include <cstdio>

int main(int argc, char **argv)
{
    std::printf("wyfr run-time core\n");
    std::printf("built components: script engine core (core/vex2)\n");
    return 0;
}
