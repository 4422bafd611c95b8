// The writes that patches from real manifests give: an option's value in
// the LUI/ORI immediates and little-endian at an offset of the guard, the
// omit_when_default rule against the rule for an unchanged guard, literal
// patches that stay, sparse fields that change bytes only, the order key,
// and the integer predicate. Expected bytes typed out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/mod-resolve/resolve_world.h"

using namespace TolvaneV4;
using namespace mod_resolve_world;

namespace {

using Bytes = std::vector<uint8_t>;

// The value 305419896 is 0x12345678. Its high half 0x1234 goes into the LUI immediate at bytes 0
// and 1, its low half 0x5678 into the ORI immediate at bytes 4 and 5, each little-endian. ORI
// zero-extends its immediate, so the high half needs no carry correction. The other two bytes of
// each instruction come through from the guard unchanged.
TEST(ModWrites, LuiOriImmediates) {
    World w;
    w.write("p", head("p") + feature("f", true) + integer_option("f", "v", 0, 4294967295, 0) +
                     from_patch("f", 0x80010000u, "0000083C00000835", "option = \"v\", encoding = \"mips_lui_ori_u32\""));
    w.scan();
    w.set("p", "f", "v", "305419896");
    const ModResolution r = w.resolve();
    ASSERT_TRUE(r.ok) << joined(r.errors);
    ASSERT_EQ(r.writes.size(), 1u);
    EXPECT_EQ(r.writes[0].address_or_offset, 0x80010000u);
    EXPECT_EQ(r.writes[0].expected, (Bytes{0x00, 0x00, 0x08, 0x3C, 0x00, 0x00, 0x08, 0x35}));
    EXPECT_EQ(r.writes[0].replace, (Bytes{0x34, 0x12, 0x08, 0x3C, 0x78, 0x56, 0x08, 0x35}));
    // A patch that is not sparse carries its whole result in replace and leaves fields empty; a
    // sparse one does the reverse.
    EXPECT_TRUE(r.writes[0].fields.empty());
}

// The addend is applied before encoding: 300 + 5 = 305 = 0x0131, stored as 31 01 at offset 2.
// Bytes 0 and 1 are outside the encoded value and keep the guard's zeros.
TEST(ModWrites, LittleEndianAtOffsetWithAddend) {
    World w;
    w.write("p", head("p") + feature("f", true) + integer_option("f", "v", 0, 1000, 0) +
                     from_patch("f", 0x80010000u, "00000000",
                                "option = \"v\", encoding = \"u16le\", offset = 2, addend = 5"));
    w.scan();
    w.set("p", "f", "v", "300");
    const ModResolution r = w.resolve();
    ASSERT_TRUE(r.ok) << joined(r.errors);
    ASSERT_EQ(r.writes.size(), 1u);
    EXPECT_EQ(r.writes[0].replace, (Bytes{0x00, 0x00, 0x31, 0x01}));
}

// The default (7) and the guard (0) differ on purpose, so the two rules give opposite answers for
// the same value. With omit_when_default the value is compared with the default; without it the
// encoded bytes are compared with the guard. If default and guard were equal, the rows could not
// tell the rules apart.
TEST(ModWrites, OmitWhenDefaultAgainstAnUnchangedGuard) {
    // u8 over a guard byte 00; the option's default is 7.
    const struct {
        bool omit;
        const char *value;
        bool write;
    } cases[] = {
        {true, "7", false},   // at its default: left out
        {true, "0", true},    // encodes to the guard, but omit_when_default keeps it
        {false, "7", true},   // differs from the guard
        {false, "0", false},  // equals the guard
    };
    for (const auto &c : cases) {
        // Each row needs its own world because the flag under test is part of the manifest text.
        World w;
        const std::string omit = c.omit ? ", omit_when_default = true" : "";
        w.write("p", head("p") + feature("f", true) + integer_option("f", "v", 0, 9, 7) +
                         from_patch("f", 0x80010000u, "00", "option = \"v\", encoding = \"u8\"" + omit));
        w.scan();
        // The rows at 7 leave the option unset, so they cover a default that comes from the
        // manifest rather than from a selection.
        if (std::string(c.value) != "7") w.set("p", "f", "v", c.value);
        const ModResolution r = w.resolve();
        ASSERT_TRUE(r.ok) << joined(r.errors);
        EXPECT_EQ(r.writes.size(), c.write ? 1u : 0u) << "omit " << c.omit << " value " << c.value;
        // The size check above does not end the test on failure, so the index needs its own guard.
        if (c.write && !r.writes.empty()) {
            EXPECT_EQ(r.writes[0].replace, (Bytes{uint8_t(std::stoi(c.value))}));
        }
    }
}

// The rule that drops a write equal to its guard holds for values taken from options. A whole
// literal patch is kept even when it changes nothing, here 12 34 over 12 34.
TEST(ModWrites, LiteralEqualToItsGuardStays) {
    World w;
    w.write("p", head("p") + feature("f", true) + literal_patch("f", "main_exe", 0x80010000u, "1234", "1234"));
    w.scan();
    const ModResolution r = w.resolve();
    ASSERT_TRUE(r.ok) << joined(r.errors);
    ASSERT_EQ(r.writes.size(), 1u);
    EXPECT_EQ(r.writes[0].replace, (Bytes{0x12, 0x34}));
}

TEST(ModWrites, SparseKeepsChangingFieldsByOffset) {
    World w;
    // Guard 00 00 11 11 22 22; fields in manifest order 4, 0, 2. The field
    // at 0 equals the guard and goes; the other two stay, sorted. The second
    // patch changes nothing and gives no write.
    w.write("p", head("p") + feature("f", true) + integer_option("f", "v", 0, 65535, 5) +
                     sparse_patch("f", "main_exe", 0x80010000u, "000011112222",
                                  "{ offset = 4, replace = \"abcd\" }, { offset = 0, replace = \"0000\" }, "
                                  "{ offset = 2, option = \"v\", encoding = \"u16le\" }") +
                     sparse_patch("f", "main_exe", 0x80020000u, "00001111",
                                  "{ offset = 0, replace = \"0000\" }, { offset = 2, replace = \"1111\" }"));
    w.scan();
    const ModResolution r = w.resolve();
    ASSERT_TRUE(r.ok) << joined(r.errors);
    ASSERT_EQ(r.writes.size(), 1u);
    const ModResolution::Write &x = r.writes[0];
    // The changes of a sparse write are in fields, so replace stays empty.
    EXPECT_TRUE(x.replace.empty());
    ASSERT_EQ(x.fields.size(), 2u);
    EXPECT_EQ(x.fields[0].offset, 2u);
    // The option is at its default 5, which as u16le is 05 00 and differs from the guard's 11 11
    // at offset 2.
    EXPECT_EQ(x.fields[0].bytes, (Bytes{0x05, 0x00}));
    EXPECT_EQ(x.fields[1].offset, 4u);
    EXPECT_EQ(x.fields[1].bytes, (Bytes{0xAB, 0xCD}));

    // The dynamic field at the guard's own value leaves only the literal.
    w.set("p", "f", "v", "4369");  // 0x1111
    // Resolving again after the edit needs no new scan. The value 4369 encodes to 11 11, so the
    // field at offset 2 now goes as well. Fields are judged one by one, and the write stays as
    // long as one of them still changes bytes.
    const ModResolution same = w.resolve();
    ASSERT_TRUE(same.ok);
    ASSERT_EQ(same.writes.size(), 1u);
    ASSERT_EQ(same.writes[0].fields.size(), 1u);
    EXPECT_EQ(same.writes[0].fields[0].offset, 4u);
}

// One field in the manifest covers both instructions but is compared with the guard as two
// separate halves, two bytes at offset 0 and two at offset 4. Here 4660 is 0x1234, so only the
// half at offset 4 is left, and the instruction bytes between the immediates are not part of any
// field.
TEST(ModWrites, SparseLuiOriFieldsKeepTheChangedHalves) {
    World w;
    // Value 0x00001234: the high immediate stays 00 00 (the guard's), the
    // low one becomes 34 12.
    w.write("p", head("p") + feature("f", true) + integer_option("f", "v", 0, 65535, 0) +
                     sparse_patch("f", "main_exe", 0x80010000u, "0000083C00000835",
                                  "{ offset = 0, option = \"v\", encoding = \"mips_lui_ori_u32\" }"));
    w.scan();
    w.set("p", "f", "v", "4660");
    const ModResolution r = w.resolve();
    ASSERT_TRUE(r.ok) << joined(r.errors);
    ASSERT_EQ(r.writes.size(), 1u);
    ASSERT_EQ(r.writes[0].fields.size(), 1u);
    EXPECT_EQ(r.writes[0].fields[0].offset, 4u);
    EXPECT_EQ(r.writes[0].fields[0].bytes, (Bytes{0x34, 0x12}));
}

// A lower order comes first and outranks the address: the patch with order 5 has the lowest
// address and still ends up last. The two patches with order 1 keep their manifest order, 02
// before 03.
TEST(ModWrites, OrderKeyIsStable) {
    World w;
    w.write("p", head("p") + feature("f", true) +
                     literal_patch("f", "main_exe", 0x80010000u, "00", "01", "order = 5\n") +
                     literal_patch("f", "main_exe", 0x80010010u, "00", "02", "order = 1\n") +
                     literal_patch("f", "main_exe", 0x80010020u, "00", "03", "order = 1\n"));
    w.scan();
    const ModResolution r = w.resolve();
    ASSERT_TRUE(r.ok) << joined(r.errors);
    ASSERT_EQ(r.writes.size(), 3u);
    EXPECT_EQ(r.writes[0].replace, Bytes{0x02});
    EXPECT_EQ(r.writes[1].replace, Bytes{0x03});
    EXPECT_EQ(r.writes[2].replace, Bytes{0x01});
}

// The two patches have independent conditions and separate addresses, so the number of writes is
// the number of conditions met. For n the rows take both sides of the bound: 2 fails "ge 3" and 3
// passes. With n 3 and mode b both hold, which gives two writes.
TEST(ModWrites, IntegerPredicateAndConditions) {
    World w;
    w.write("p", head("p") + feature("f", true) + integer_option("f", "n", 0, 9, 1) +
                     mod_catalog_tree::choice_option("f", "mode", {"a", "b"}, "a") +
                     literal_patch("f", "main_exe", 0x80010000u, "00", "01",
                                   "when_integer = { option = \"n\", op = \"ge\", value = 3 }\n") +
                     literal_patch("f", "main_exe", 0x80010010u, "00", "02",
                                   "when_option = \"mode\"\nwhen_value = \"b\"\n"));
    w.scan();
    const struct {
        const char *n;
        const char *mode;
        size_t writes;
    } cases[] = {{"2", "a", 0}, {"3", "a", 1}, {"9", "a", 1}, {"2", "b", 1}, {"3", "b", 2}};
    // One world serves all the rows, so each row sets both options and nothing carries over from
    // the row before.
    for (const auto &c : cases) {
        w.set("p", "f", "n", c.n);
        w.set("p", "f", "mode", c.mode);
        const ModResolution r = w.resolve();
        ASSERT_TRUE(r.ok) << joined(r.errors);
        EXPECT_EQ(r.writes.size(), c.writes) << "n " << c.n << " mode " << c.mode;
    }
}

TEST(ModWrites, OffFeaturesGiveNothing) {
    World w;
    // Only f is on by default. The patch of g comes first in the manifest and has the lower
    // address, so a resolver that ignored the feature's state would show it here.
    w.write("p", head("p") + feature("f", true) + feature("g") +
                     literal_patch("g", "main_exe", 0x80010000u, "00", "01") +
                     literal_patch("f", "main_exe", 0x80010010u, "00", "02"));
    w.scan();
    const ModResolution r = w.resolve();
    ASSERT_TRUE(r.ok) << joined(r.errors);
    ASSERT_EQ(r.writes.size(), 1u);
    EXPECT_EQ(r.writes[0].feature_id, "f");
    ASSERT_EQ(r.packages.size(), 1u);
    // The comparison is by address: the resolution points at the manager's own package entry
    // instead of holding a copy, so the pointer is good only while the manager keeps that entry.
    EXPECT_EQ(r.packages[0], &w.manager().packages.at("p").at("1.0.0"));
}

}  // namespace
