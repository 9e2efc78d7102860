// The window and font libraries are loaded on the first call of one of their functions: that first
// call must reach the function with every argument as the caller passed it (registers, the stack,
// vector registers, a variadic call's count) and give back its result, and later calls go straight
// through. Each test runs in a process of its own, so these are the functions' first calls.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <X11/Xlib.h> // last: its macros would break the test framework's header

#include <string>
#include <thread>
#include <vector>

TEST(LazyLibraries, FirstCallsPassEveryKindOfArgument) {
    // Variadic, with a double among the arguments.
    EXPECT_EQ(SDL_SetError("%d %s %.2f", 42, "x", 1.5), -1);
    EXPECT_EQ(std::string(SDL_GetError()), "42 x 1.50");
    EXPECT_EQ(SDL_SetError("%d %s %.2f", 7, "y", 2.25), -1);
    EXPECT_EQ(std::string(SDL_GetError()), "7 y 2.25");

    // Nine arguments: three of them on the stack.
    std::vector<Uint32> pixels(6, 0x11223344u);
    SDL_Surface *surface = SDL_CreateRGBSurfaceFrom(pixels.data(), 3, 2, 32, 12, 0x00FF0000u, 0x0000FF00u,
                                                    0x000000FFu, 0xFF000000u);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    EXPECT_EQ(surface->w, 3);
    EXPECT_EQ(surface->h, 2);
    EXPECT_EQ(surface->pitch, 12);
    EXPECT_EQ(surface->pixels, pixels.data());
    EXPECT_EQ(surface->format->Rmask, 0x00FF0000u);
    EXPECT_EQ(surface->format->Amask, 0xFF000000u);
    SDL_FreeSurface(surface);

    // Doubles in and out.
    EXPECT_EQ(SDL_pow(2.0, 10.0), 1024.0);
    EXPECT_EQ(SDL_pow(3.0, 2.0), 9.0);

    // The other libraries.
    EXPECT_EQ(XStringToKeysym("Return"), 0xFF0Du);
    EXPECT_GE(FcGetVersion(), 20000);
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Int major = 0, minor = -1, patch = -1;
    FT_Library_Version(library, &major, &minor, &patch);
    EXPECT_EQ(major, 2);
    EXPECT_GE(minor, 0);
    EXPECT_EQ(FT_Done_FreeType(library), 0);
}

TEST(LazyLibraries, FirstCallsFromManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::vector<double> roots(8, 0.0);
    std::vector<size_t> lengths(8, 0);
    for (int k = 0; k < 8; k++)
        threads.emplace_back([&, k] {
            roots[k] = SDL_sqrt((double)(k * k));
            lengths[k] = SDL_strlen("lazy");
        });
    for (auto &t : threads) t.join();
    for (int k = 0; k < 8; k++) {
        EXPECT_EQ(roots[k], (double)k);
        EXPECT_EQ(lengths[k], 4u);
    }
}
