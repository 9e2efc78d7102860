/* Runs a program under a filter of system calls as a sandbox installs one: each named call fails with
 * the error given, every other call is let through.
 * Usage: seccomp_run CALL=ERROR [CALL=ERROR ...] -- PROGRAM [ARG ...]
 *   CALL: a system call's name (getrandom, faccessat2, sched_setaffinity ...)
 *   ERROR: EPERM, ENOSYS, EACCES or EINVAL
 * Status 125 when the filter cannot be made or loaded (the message says why), else the program's. */
#include <errno.h>
#include <seccomp.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int ErrorNumber(const char *name)
{
    static const struct
    {
        const char *name;
        int number;
    } known[] = {{"EPERM", EPERM}, {"ENOSYS", ENOSYS}, {"EACCES", EACCES}, {"EINVAL", EINVAL}};
    for (size_t i = 0; i < sizeof known / sizeof known[0]; i++)
        if (strcmp(known[i].name, name) == 0)
            return known[i].number;
    return -1;
}

int main(int argc, char **argv)
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (!filter)
    {
        fprintf(stderr, "seccomp_run: no filter can be made\n");
        return 125;
    }
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; i++)
    {
        char call[64];
        const char *equals = strchr(argv[i], '=');
        size_t length = equals ? (size_t)(equals - argv[i]) : 0;
        int error = equals ? ErrorNumber(equals + 1) : -1;
        if (length == 0 || length >= sizeof call || error < 0)
        {
            fprintf(stderr, "seccomp_run: not CALL=ERROR: %s\n", argv[i]);
            return 125;
        }
        memcpy(call, argv[i], length);
        call[length] = '\0';
        int number = seccomp_syscall_resolve_name(call);
        if (number == __NR_SCMP_ERROR)
        {
            fprintf(stderr, "seccomp_run: no system call %s here\n", call);
            return 125;
        }
        int failed = seccomp_rule_add(filter, SCMP_ACT_ERRNO(error), number, 0);
        if (failed)
        {
            fprintf(stderr, "seccomp_run: %s: %s\n", call, strerror(-failed));
            return 125;
        }
    }
    if (i + 1 >= argc)
    {
        fprintf(stderr, "usage: seccomp_run CALL=ERROR [CALL=ERROR ...] -- PROGRAM [ARG ...]\n");
        return 125;
    }
    /* without privileges too: the filter's own "no new privileges" flag is on by default */
    int failed = seccomp_load(filter);
    seccomp_release(filter);
    if (failed)
    {
        fprintf(stderr, "seccomp_run: the filter cannot be loaded: %s\n", strerror(-failed));
        return 125;
    }
    execvp(argv[i + 1], argv + i + 1);
    fprintf(stderr, "seccomp_run: cannot run %s: %s\n", argv[i + 1], strerror(errno));
    return 125;
}
