// The data file behind a disc image: for a cue sheet, the file its first
// usable FILE line names, in the sheet's folder; any other image is its own
// data file.
#include <fstream>

#include "modrt/mod_digest_text.h"
#include "modrt/mod_disc_images.h"

namespace TolvaneV4 {

namespace {

bool s_blank(char c) { return c == ' ' || c == '\t'; }

char s_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The name of a FILE line; false for any other line and for a quoted name
// without its closing quote.
bool s_file_name(const std::string &line, std::string &name) {
    size_t i = 0;
    while (i < line.size() && s_blank(line[i])) ++i;
    if (line.size() - i < 4) return false;
    static const char kKeyword[] = "FILE";
    for (size_t k = 0; k < 4; ++k)
        if (s_upper(line[i + k]) != kKeyword[k]) return false;
    i += 4;
    while (i < line.size() && s_blank(line[i])) ++i;
    if (i < line.size() && line[i] == '"') {
        const size_t close = line.find('"', i + 1);
        if (close == std::string::npos) return false;
        name = line.substr(i + 1, close - i - 1);
        return true;
    }
    size_t end = i;
    while (end < line.size() && !s_blank(line[end])) ++end;
    name = line.substr(i, end - i);
    return true;
}

}  // namespace

std::filesystem::path raw_image_path(const std::filesystem::path &image, std::string &error) {
    if (mod_lower_extension(image) != ".cue") return image;
    std::error_code ec;
    std::ifstream in;
    if (!std::filesystem::is_directory(image, ec)) in.open(image, std::ios::binary);
    if (!in.is_open()) {
        error = "cannot open disc CUE: " + image.string();
        return {};
    }
    std::string line, name;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (s_file_name(line, name)) return (image.parent_path() / name).lexically_normal();
    }
    error = "disc CUE has no source file: " + image.string();
    return {};
}

}  // namespace TolvaneV4
