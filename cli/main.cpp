// ardeno-film-cli: renders photos through the engine from the command line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Linux/PrismelPicture.h"
#include "PrismelFilter.h"
#include "platform/ImageCodec.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: ardeno-film-cli render INPUT -o OUTPUT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "render") != 0) return usage();
    std::string input, output;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            output = argv[++i];
        else
            input = argv[i];
    }
    if (input.empty() || output.empty()) return usage();

    auto image = ardeno::decodeImageFile(input);
    if (!image) {
        std::fprintf(stderr, "%s\n", image.error().c_str());
        return 1;
    }
    auto filter = std::make_shared<prismel::PrismelFilter>();
    const ardeno::Bitmap result = filter->newCGImageByFilteringImage(*image);
    if (result.empty()) {
        std::fprintf(stderr, "%s: rendering failed\n", input.c_str());
        return 1;
    }
    auto bytes = output.ends_with(".png") ? ardeno::encodePNG(result) : ardeno::encodeJPEG(ardeno::Image(result));
    if (!bytes) {
        std::fprintf(stderr, "%s\n", bytes.error().c_str());
        return 1;
    }
    if (auto written = ardeno::writeFileAtomically(output, *bytes); !written) {
        std::fprintf(stderr, "%s\n", written.error().c_str());
        return 1;
    }
    std::printf("Wrote %s (%d x %d)\n", output.c_str(), result.width(), result.height());
    return 0;
}
