// Toolchain pack archives: member listings parsed and checked, then the
// extraction into staging. unzip and tar are started through the host's
// spawn routine; the listings are read from their standard output.
#include "launcher/codegen_host_archive.h"

#include <cstring>
#include <set>
#include <sstream>

#include "launcher/codegen_host_env.h"

namespace {

// A listing may be long; what does not fit is refused rather than cut.
constexpr size_t kListingLimit = 8u << 20;
constexpr size_t kTargetLimit = 4095;

std::vector<std::string> split_words(const std::string &line, size_t count, size_t *rest) {
    std::vector<std::string> words;
    size_t i = 0;
    while (words.size() < count) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        words.push_back(line.substr(start, i - start));
    }
    // The name begins after exactly one space past the last word.
    *rest = i < line.size() ? i + 1 : line.size();
    return words;
}

bool looks_like_mode(const std::string &word) {
    if (word.size() < 7) return false;
    for (char c : word)
        if (!std::strchr("-drwxlsStTahcbp?", c)) return false;
    return true;
}

// The components of a name ("/" and "\" separate; empty and "." dropped).
std::vector<std::string> components(const std::string &name) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : name + "/") {
        if (c == '/' || c == '\\') {
            if (!part.empty() && part != ".") parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    return parts;
}

std::string joined(const std::vector<std::string> &parts, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += (i ? "/" : "") + parts[i];
    return out;
}

// Whether a link's target stays inside the extraction folder, followed
// name by name without ever going through another link member.
bool link_target_safe(const std::vector<std::string> &link_parts, const std::string &target,
                      const std::set<std::string> &links) {
    if (target.empty() || target[0] == '/' || target[0] == '\\') return false;
    std::vector<std::string> at(link_parts.begin(), link_parts.end() - 1);
    for (const std::string &part : components(target)) {
        if (part == "..") {
            if (at.empty()) return false;
            at.pop_back();
            continue;
        }
        at.push_back(part);
        if (links.count(joined(at, at.size()))) return false;
    }
    return true;
}

}  // namespace

std::vector<ToolchainArchiveMember> toolchain_listing_parse(int kind, const std::string &listing) {
    std::vector<ToolchainArchiveMember> members;
    std::istringstream in(listing);
    std::string line;
    // zip: mode, version, system, size, kind, method, date, time, name.
    // tar: mode, owner, size, date, time, name.
    const size_t words_before_name = kind == TOOLCHAIN_LISTING_ZIP ? 8 : 5;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t rest = 0;
        std::vector<std::string> words = split_words(line, words_before_name, &rest);
        if (words.size() < words_before_name || !looks_like_mode(words[0]) || rest >= line.size()) continue;
        ToolchainArchiveMember m;
        m.type = words[0][0];
        if (m.type == '?') m.type = '-';  // no type bits stored: unzip writes a file
        m.name = line.substr(rest);
        if (kind == TOOLCHAIN_LISTING_TAR && (m.type == 'l' || m.type == 'h')) {
            const char *arrow = m.type == 'l' ? " -> " : " link to ";
            size_t at = m.name.find(arrow);
            // A second arrow makes the split unclear: the target stays unknown.
            if (at != std::string::npos && m.name.find(arrow, at + 1) == std::string::npos) {
                m.target = m.name.substr(at + std::strlen(arrow));
                m.target_known = true;
            }
            if (at != std::string::npos) m.name.resize(at);
        }
        members.push_back(std::move(m));
    }
    return members;
}

bool toolchain_member_name_safe(const std::string &name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
    std::string part;
    for (char c : name + "/") {
        if (c == '/' || c == '\\') {
            if (part == "..") return false;
            part.clear();
        } else {
            if (c == '\0') return false;
            part += c;
        }
    }
    return !components(name).empty();
}

int toolchain_members_first_unsafe(const std::vector<ToolchainArchiveMember> &members) {
    std::set<std::string> links, names;
    for (const ToolchainArchiveMember &m : members)
        if (m.type == 'l' || m.type == 'h') links.insert(joined(components(m.name), components(m.name).size()));
    for (size_t i = 0; i < members.size(); ++i) {
        const ToolchainArchiveMember &m = members[i];
        if (!toolchain_member_name_safe(m.name)) return int(i);
        if (m.type != '-' && m.type != 'd' && m.type != 'l' && m.type != 'h') return int(i);
        std::vector<std::string> parts = components(m.name);
        std::string whole = joined(parts, parts.size());
        if (!names.insert(whole).second) return int(i);
        for (size_t n = 1; n < parts.size(); ++n)
            if (links.count(joined(parts, n))) return int(i);
        if (m.type == 'l' && (!m.target_known || !link_target_safe(parts, m.target, links))) return int(i);
        if (m.type == 'h') {
            if (!m.target_known || !toolchain_member_name_safe(m.target)) return int(i);
            std::vector<std::string> target = components(m.target);
            for (size_t n = 1; n < target.size(); ++n)
                if (links.count(joined(target, n))) return int(i);
        }
    }
    return -1;
}

namespace {

struct Listed {
    bool ok = false;
    std::string out;
};

Listed run_listing(const std::vector<std::string> &args) {
    std::vector<const char *> argv;
    for (const std::string &a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    Listed listed;
    std::string err;
    CodegenSpawn spawn;
    spawn.argv = argv.data();
    spawn.output = CODEGEN_OUTPUT_SPLIT;
    spawn.out_text = &listed.out;
    spawn.err_text = &err;
    spawn.out_limit = kListingLimit + 1;
    listed.ok = codegen_spawn_run(spawn, nullptr) && listed.out.size() <= kListingLimit;
    return listed;
}

// A zip link's target is its stored data. Names unzip would read as a
// pattern are not looked up: the link stays unknown, so refused.
void fill_zip_targets(const char *archive, std::vector<ToolchainArchiveMember> &members) {
    for (ToolchainArchiveMember &m : members) {
        if (m.type != 'l' || m.name.find_first_of("*?[]\\") != std::string::npos) continue;
        Listed data = run_listing({"unzip", "-p", archive, m.name});
        if (!data.ok || data.out.size() > kTargetLimit || data.out.find('\0') != std::string::npos) continue;
        m.target = data.out;
        m.target_known = true;
    }
}

}  // namespace

int toolchain_archive_extract(const char *archive, const char *staging, std::string *unsafe) {
    struct Tool {
        int kind;
        std::vector<std::string> list, extract;
    };
    const Tool tools[] = {
        {TOOLCHAIN_LISTING_ZIP, {"unzip", "-Z", archive}, {"unzip", "-q", archive, "-d", staging}},
        // -P shows the names as stored: a leading "/" is not dropped.
        {TOOLCHAIN_LISTING_TAR, {"tar", "-tvPf", archive}, {"tar", "-xf", archive, "-C", staging}},
    };
    for (const Tool &tool : tools) {
        Listed listed = run_listing(tool.list);
        if (!listed.ok) continue;
        std::vector<ToolchainArchiveMember> members = toolchain_listing_parse(tool.kind, listed.out);
        if (tool.kind == TOOLCHAIN_LISTING_ZIP) fill_zip_targets(archive, members);
        int bad = toolchain_members_first_unsafe(members);
        if (bad >= 0) {
            if (unsafe) *unsafe = members[size_t(bad)].name;
            return TOOLCHAIN_EXTRACT_UNSAFE;
        }
        if (codegen_spawn_quiet(tool.extract)) return TOOLCHAIN_EXTRACT_DONE;
    }
    return TOOLCHAIN_EXTRACT_FAILED;
}
