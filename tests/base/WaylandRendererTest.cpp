// Where a Wayland window's renderer is drawn by the processor: OpenGL forced into software, or no DRM
// render node this process can open (the graphics library then falls back to its software driver),
// in which case the window gets SDL's software renderer.
#include "NYXApplication.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

TEST(WaylandRenderer, OpenGLIsInSoftwareWhenForcedOrWithoutARenderNode)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("wyfr-dri-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "empty");
    std::filesystem::create_directories(dir / "node");
    std::filesystem::create_directories(dir / "card");
    std::ofstream(dir / "node" / "renderD129") << "";
    std::ofstream(dir / "card" / "card0") << ""; // a primary node alone renders nothing
    const struct
    {
        const char *Forced; // LIBGL_ALWAYS_SOFTWARE
        const char *Folder;
        bool Software;
    } cases[] = {
        {nullptr, "node", false}, {"", "node", false},      {"0", "node", false},   {"1", "node", true},
        {"true", "node", true},   {nullptr, "empty", true}, {nullptr, "card", true}, {"0", "missing", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NYXWaylandOpenGLInSoftware(c.Forced, (dir / c.Folder).c_str()), c.Software)
            << (c.Forced ? c.Forced : "(unset)") << " " << c.Folder;
    std::filesystem::remove_all(dir);
}
