// Helpers of the developer-tool tests: a temporary folder and file writing (from the start-up tests),
// reading a file whole, and the message of a raised error.
#pragma once

#include "../base/StartupTestSupport.h"
#include "VEXError.h"

#include <fstream>
#include <functional>
#include <iterator>

inline std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The message of the engine error a call raises, or "(no error)".
inline std::string ErrorOf(const std::function<void()> &f)
{
    try
    {
        f();
    }
    catch (const eVEXError &e)
    {
        return U8(e.GetMessage());
    }
    return "(no error)";
}
