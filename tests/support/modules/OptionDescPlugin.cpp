// Test modules that offer option descriptions, built in several forms: with or without the marker near
// the start of the file and with or without the export. Loading one writes a probe file named after it
// (when WYFR_PLUGIN_PROBE names a folder), so tests can tell whether it was ever loaded.
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef WYFR_PLUGIN_MARKED
// placed right after the build-id note by OptionDescMarker.ld, well inside the first 2048 bytes
__attribute__((section(".wyfrmark"), used)) static const char Marker[] = "(--has-option--)";
#endif

__attribute__((constructor)) static void Loaded()
{
    if (const char *folder = std::getenv("WYFR_PLUGIN_PROBE"))
        if (std::FILE *f = std::fopen((std::string(folder) + "/" + std::string(WYFR_PLUGIN_NAME)).c_str(), "w"))
            std::fclose(f);
}

// A: replaces a sound option by category and caption and adds one; B: a line without a final LF.
#if defined(WYFR_PLUGIN_TEXT_A)
extern "C" __attribute__((visibility("default"))) const char16_t *GetOptionDesc(void)
{
    return u"サウンド:ミュート時の音量;置き換えた説明|wsmutevol|select,*0;無音,50;半分\n"
           u"サウンド:追加の項目;追加の説明|plugextra|select,*x;X\n";
}
#elif defined(WYFR_PLUGIN_TEXT_B)
extern "C" __attribute__((visibility("default"))) const char16_t *GetOptionDesc(void) { return u"c:cap;d|plugjoin|select,*a"; }
#endif
