/* A stand-in of the developer UI module for the tests: its answers come from the environment.
   WYDEVUI_STUB_VERSION  the version it reports (default 0x10004)
   WYDEVUI_STUB_RESULT   what the chooser returns (default 1)
   WYDEVUI_STUB_NAME     the name it chooses (default: the proposed name is kept)
   WYDEVUI_STUB_SEEN     a file the proposed name is written to */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void UIGetVersion(uint32_t *version, uint32_t *unused)
{
    const char *v = getenv("WYDEVUI_STUB_VERSION");
    *version = v ? (uint32_t)strtoul(v, NULL, 0) : 0x10004u;
    *unused = 0;
}

int32_t UIShowFolderSelectorForm(void *parent, char name[4096])
{
    (void)parent;
    const char *seen = getenv("WYDEVUI_STUB_SEEN");
    if (seen)
    {
        FILE *f = fopen(seen, "w");
        if (f)
        {
            fputs(name, f);
            fclose(f);
        }
    }
    const char *chosen = getenv("WYDEVUI_STUB_NAME");
    if (chosen)
    {
        strncpy(name, chosen, 4095);
        name[4095] = 0;
    }
    const char *r = getenv("WYDEVUI_STUB_RESULT");
    return r ? (int32_t)strtol(r, NULL, 0) : 1;
}
