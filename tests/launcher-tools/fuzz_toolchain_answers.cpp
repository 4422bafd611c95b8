// The service's update answer and the archive member listings unzip and
// tar print are outside input: the input is read as both. A tag never
// passes its buffer nor holds a double quote; no member is accepted whose
// name is absolute or has a ".." component.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/codegen_host_archive.h"
#include "launcher/codegen_host_service.h"

namespace {

bool has_dotdot(const std::string &name) {
    std::string part;
    for (char c : name + "/") {
        if (c == '/' || c == '\\') {
            if (part == "..") return true;
            part.clear();
        } else {
            part += c;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *text = reinterpret_cast<const char *>(data);
    char tag[64];
    if (toolchain_answer_tag(text, size, tag, sizeof tag)) {
        size_t n = strnlen(tag, sizeof tag);
        if (n == 0 || n > sizeof tag - 1 || std::strchr(tag, '"')) std::abort();
    }
    const std::string listing(text ? text : "", text ? size : 0);
    for (int kind : {TOOLCHAIN_LISTING_ZIP, TOOLCHAIN_LISTING_TAR}) {
        std::vector<ToolchainArchiveMember> members = toolchain_listing_parse(kind, listing);
        // Links with their listed targets, as tar gives them; zip links
        // stay unknown and are refused.
        int bad = toolchain_members_first_unsafe(members);
        size_t accepted = bad < 0 ? members.size() : size_t(bad);
        for (size_t i = 0; i < accepted; ++i) {
            const std::string &name = members[i].name;
            if (name.empty() || name[0] == '/' || name[0] == '\\' || has_dotdot(name)) std::abort();
        }
    }
    return 0;
}
