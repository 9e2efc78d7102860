#include "NYXBoxText.h"

#include <algorithm>
#include <vector>

namespace {

// The end of the UTF-8 character that starts at `at` (continuation bytes belong to it).
std::size_t CharEnd(const std::string &text, std::size_t at, std::size_t end)
{
    at++;
    while (at < end && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        at++;
    return at;
}

// Appends the pieces of the line text[begin, end) to `out`.
void BreakLine(const std::string &text, std::size_t begin, std::size_t end, int width,
               const tNYXBoxTextMeasure &measure, std::vector<std::string> &out)
{
    while (true)
    {
        // the longest run from `begin` that fits, and the last space inside it
        std::size_t fit = begin, space = end;
        while (fit < end)
        {
            std::size_t next = CharEnd(text, fit, end);
            if (measure(text.data() + begin, next - begin) > width)
                break;
            if (text[fit] == ' ')
                space = fit;
            fit = next;
        }
        if (fit < end && text[fit] == ' ')
            space = fit; // the space that does not fit ends the line
        if (fit == end)
        {
            out.push_back(text.substr(begin, end - begin));
            return;
        }
        if (space != end && space > begin)
        {
            out.push_back(text.substr(begin, space - begin));
            begin = space + 1;
        }
        else
        {
            if (fit == begin)
                fit = CharEnd(text, fit, end); // wider than the box on its own
            out.push_back(text.substr(begin, fit - begin));
            begin = fit;
        }
    }
}

} // namespace

std::string NYXBreakBoxText(const std::string &text, int width, std::size_t lines, const tNYXBoxTextMeasure &measure)
{
    std::vector<std::string> out;
    for (std::size_t begin = 0;;)
    {
        std::size_t end = std::min(text.find('\n', begin), text.size());
        BreakLine(text, begin, end, width, measure, out);
        if (end == text.size())
            break;
        begin = end + 1;
    }
    lines = std::max<std::size_t>(lines, 4);
    if (out.size() > lines)
    {
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(lines - 3), out.end() - 2);
        out.insert(out.end() - 2, "...");
    }
    std::string result;
    for (std::size_t i = 0; i < out.size(); i++)
        result += (i ? "\n" : "") + out[i];
    return result;
}
