// Fuzz target: the input written as the one table file of a scratch
// translations folder and loaded; every loaded text then goes through the
// three Shift-JIS encoders, and the "glyph" and "stats" reports are asked
// for into a 4 KiB heap buffer (the sanitizers see any write past it). An
// answer longer than the buffer allows, or not terminated, aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "modrt/text_xlate.h"
#include "modrt/text_xlate_internal.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace tx = text_xlate;

struct Folder {
    ScratchDir dir{"xlate_fuzz"};
    Folder() { std::filesystem::create_directories(dir.file("translations")); }
};

void require(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stdout, "xlate fuzz: %s\n", what);
    std::abort();
}

void ask(const char *command) {
    constexpr int kCapacity = 4096;
    std::unique_ptr<char[]> out(new char[kCapacity]);
    const int n = text_xlate_debug_json(command, out.get(), kCapacity);
    require(n >= 0 && n < kCapacity, "an answer longer than its buffer");
    require(std::strlen(out.get()) == size_t(n), "an answer of another length than its result");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Folder folder;
    const std::string path = folder.dir.file("translations/table.toml");
    {
        std::ofstream f(path + ".part", std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    std::filesystem::rename(path + ".part", path);
    text_xlate_init(folder.dir.path().c_str(), "en");
    {
        tx::XlateLock lock;
        std::vector<uint8_t> out;
        for (const auto &entry : tx::g_table) {
            out.clear();
            tx::sj_transcode(entry.second.xl, out);
            require(out.size() <= entry.second.xl.size() * 2, "a transcoding longer than two bytes a byte");
            tx::sj_encode_message(entry.second.xl);
        }
        for (const tx::GlyphLabel &g : tx::g_glyph_labels) {
            const uint32_t budget = (g.width < 4096 ? g.width : 4096) & ~1u;
            require(tx::sj_encode_glyph_label(g.en, budget).size() == budget, "a label of another size");
            tx::sj_encode_message(g.en);
        }
        for (const tx::MsgInplace &m : tx::g_msg_inplace) tx::sj_encode_message(m.xl);
    }
    ask("glyph");
    ask("stats");
    return 0;
}
