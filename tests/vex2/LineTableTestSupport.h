// The lines of a test script's text, split at "\n": what the stand-in script blocks of the tests answer
// for source positions and line texts.
#pragma once

#include "VEXTypes.h"

#include <algorithm>
#include <string>
#include <vector>

class tTestLineTable
{
public:
    explicit tTestLineTable(const std::u16string &text) : TextLength(static_cast<vex_int>(text.size()))
    {
        Starts.push_back(0);
        for (std::size_t i = 0; i < text.size(); i++)
            if (text[i] == u'\n')
                Starts.push_back(static_cast<vex_int>(i + 1));
    }

    // The 0-based line of a position (0 before the text).
    vex_int LineOf(vex_int position) const
    {
        auto it = std::upper_bound(Starts.begin(), Starts.end(), position);
        return it == Starts.begin() ? 0 : static_cast<vex_int>(it - Starts.begin()) - 1;
    }
    // Where a line begins: 0 before the first line, the text's end past the last.
    vex_int StartOf(vex_int line) const
    {
        if (line < 0)
            return 0;
        return line < Count() ? Starts[line] : TextLength;
    }
    // The line's text as [start, stop) without its "\n"; false for a line outside the text.
    bool Range(vex_int line, vex_int &start, vex_int &stop) const
    {
        if (line < 0 || line >= Count())
            return false;
        start = Starts[line];
        stop = line + 1 < Count() ? Starts[line + 1] - 1 : TextLength;
        return true;
    }
    vex_int Count() const { return static_cast<vex_int>(Starts.size()); }

private:
    std::vector<vex_int> Starts;
    vex_int TextLength;
};
