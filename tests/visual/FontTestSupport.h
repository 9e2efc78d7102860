// What the font tests share: a fontconfig set-up whose fonts are only DejaVu (Sans, Sans Mono, Serif,
// regular and bold) and WenQuanYi Zen Hei, made once per process as it starts; the
// pixel routines; and the text of the error an action raises.
#pragma once

#include "../base/StreamTestSupport.h"
#include "visual/pixelops/NYXPixelOps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fonttest {

inline const char *const TestFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",      "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",  "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",     "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
    "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
};

// The folder holding the test fonts (links to the installed files) and their configuration; removed
// when the process that made it ends (a forked child that exits normally leaves it to its parent).
struct tTestFontFolder {
    std::string Path;
    pid_t Maker = getpid();
    tTestFontFolder()
    {
        std::string tmpl = std::filesystem::temp_directory_path().string() + "/wyfr-fonts-XXXXXX";
        if (!mkdtemp(tmpl.data())) return;
        std::filesystem::create_directories(tmpl + "/fonts");
        for (const char *file : TestFontFiles)
            std::filesystem::create_symlink(file, tmpl + "/fonts/" + std::filesystem::path(file).filename().string());
        std::ofstream(tmpl + "/fonts.conf")
            << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
            << "  <dir>" << tmpl << "/fonts</dir>\n  <cachedir>" << tmpl << "/cache</cachedir>\n"
            << "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n</fontconfig>\n";
        setenv("FONTCONFIG_FILE", (tmpl + "/fonts.conf").c_str(), 1);
        Path = tmpl;
    }
    ~tTestFontFolder()
    {
        std::error_code ec;
        if (!Path.empty() && getpid() == Maker) std::filesystem::remove_all(Path, ec);
    }
};

inline const std::string &TestFontFolder()
{
    static const tTestFontFolder folder;
    return folder.Path;
}

// Made as the program starts, before any case runs: the font engine reads fontconfig's set-up once per
// process, so a case that reached it before asking for the test fonts would leave the installed fonts to
// every case after it.
inline const std::string &TestFontFolderAtStart = TestFontFolder();

// Call first in every font test (before anything reaches fontconfig).
inline void UseTestFonts()
{
    ASSERT_FALSE(TestFontFolder().empty());
    static bool ops = (NYXInitPixelOps(), true);
    (void)ops;
}

using streamtest::ErrorOf;

} // namespace fonttest
