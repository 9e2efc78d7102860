// Build tool: compresses a file with zlib and writes a C++ source that holds the compressed bytes and
// the exact length of the original.  EmbedDeflate INPUT OUTPUT.cpp SYMBOL
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: EmbedDeflate INPUT OUTPUT SYMBOL\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return 1;
    uLongf size = compressBound(text.size());
    std::vector<unsigned char> packed(size);
    if (compress2(packed.data(), &size, reinterpret_cast<const Bytef *>(text.data()), text.size(), 9) != Z_OK)
        return 1;
    std::FILE *out = std::fopen(argv[2], "w");
    if (!out)
        return 1;
    std::fprintf(out, "// Generated from %s by EmbedDeflate.\n#include <cstddef>\n", argv[1]);
    std::fprintf(out, "extern const unsigned char %s[] = {", argv[3]);
    for (uLongf i = 0; i < size; i++)
        std::fprintf(out, "%s%u,", i % 24 ? "" : "\n", packed[i]);
    std::fprintf(out, "\n};\nextern const std::size_t %sSize = %lu;\n", argv[3], static_cast<unsigned long>(size));
    std::fprintf(out, "extern const std::size_t %sTextLength = %zu;\n", argv[3], text.size());
    return std::fclose(out) == 0 ? 0 : 1;
}
