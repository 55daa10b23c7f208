// Build-time packer of the skins: compresses a Qt style sheet into a ".skn"
// file, a zlib stream (RFC 1950, level 9) of the UTF-8 text.
//
//   mkskin <style sheet> <skin file>

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkskin <style sheet> <skin file>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mkskin: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::vector<Bytef> packed(size);
    if (compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size()), 9) != Z_OK) {
        std::fprintf(stderr, "mkskin: cannot compress %s\n", argv[1]);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(size));
    if (!out) {
        std::fprintf(stderr, "mkskin: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
