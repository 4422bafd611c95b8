// Version texts: the grammar, the ordering, the constraint terms and the
// version in force for a package id.
#include <gtest/gtest.h>

#include <string>

#include "modpkg/mod_package_internal.h"
#include "tests/support/mod_catalog_builder.h"

using namespace TolvaneV4;

namespace {

// One version text and its expected parts. The numbers and the prerelease are compared only for
// valid rows, so the zeros in refused rows are fillers and promise nothing about the fields of an
// invalid result.
struct ParseCase {
    const char *text;
    bool valid;
    int64_t major, minor, patch;
    const char *prerelease;
};

TEST(ModVersions, ParseTable) {
    // The grammar is looser than the SemVer standard: leading zeros and a single trailing dot or
    // hyphen are accepted. Everything after the first hyphen becomes the prerelease, including a
    // plus sign, but a plus directly after the patch number is refused. A number one above
    // INT64_MAX makes the text invalid and does not wrap around.
    const ParseCase cases[] = {
        {"1.2.3", true, 1, 2, 3, ""},
        {"1.2.3.", true, 1, 2, 3, ""},
        {"01.002.3", true, 1, 2, 3, ""},
        {"1.2.3-", true, 1, 2, 3, ""},
        {"1.2.3-beta+exp.sha", true, 1, 2, 3, "beta+exp.sha"},
        {"1.2.3-rc.1-x", true, 1, 2, 3, "rc.1-x"},
        {"9223372036854775807.0.0", true, INT64_MAX, 0, 0, ""},
        {"0.0.0", true, 0, 0, 0, ""},
        {"1.2", false, 0, 0, 0, ""},
        {"1.2.3.4", false, 0, 0, 0, ""},
        {"1.2.3..", false, 0, 0, 0, ""},
        {"1..3", false, 0, 0, 0, ""},
        {"v1.2.3", false, 0, 0, 0, ""},
        {" 1.2.3", false, 0, 0, 0, ""},
        {"1.2.3 ", false, 0, 0, 0, ""},
        {"1.2.3+build", false, 0, 0, 0, ""},
        {"1.2.3x", false, 0, 0, 0, ""},
        {"+1.2.3", false, 0, 0, 0, ""},
        {"9223372036854775808.0.0", false, 0, 0, 0, ""},
        {"", false, 0, 0, 0, ""},
        {"-1.2.3", false, 0, 0, 0, ""},
    };
    for (const ParseCase &c : cases) {
        SemanticVersion v = parse_semver(c.text);
        EXPECT_EQ(v.valid, c.valid) << c.text;
        // Stops when either side is invalid. A disagreement has already been reported by the check
        // above, and comparing the parts would only add noise.
        if (!c.valid || !v.valid) continue;
        EXPECT_EQ(v.major, c.major) << c.text;
        EXPECT_EQ(v.minor, c.minor) << c.text;
        EXPECT_EQ(v.patch, c.patch) << c.text;
        EXPECT_EQ(v.prerelease, c.prerelease) << c.text;
    }
}

struct CompareCase {
    const char *a;
    const char *b;
    int sign;
};

// Reduces a comparison result to -1, 0 or 1, so the table depends on the sign alone and not on the
// size of the number compare_semver returns.
int sign_of(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

TEST(ModVersions, CompareTable) {
    // Release numbers compare as numbers, so 1.10.0 is above 1.9.0. Prerelease texts compare byte
    // by byte: alpha.10 sorts below alpha.9 because '1' is less than '9', where standard SemVer
    // would order them the other way. One invalid side is enough to make the comparison byte-wise.
    const CompareCase cases[] = {
        {"1.0.0-alpha", "1.0.0", -1},
        {"1.0.0-alpha.10", "1.0.0-alpha.9", -1},
        {"1.0.0-rc10", "1.0.0-rc9", -1},
        {"1.0.0-beta", "1.0.0-alpha", 1},
        {"1.0.0-alpha", "1.0.0-alpha.1", -1},  // a proper prefix first
        {"2.0.0", "1.99.99", 1},
        {"1.10.0", "1.9.0", 1},
        {"01.002.3", "1.2.3", 0},
        {"1.2.3-", "1.2.3", 0},
        {"1.2.3.", "1.2.3", 0},
        {"1.0", "1.0.0", -1},       // invalid: byte-wise, a prefix first
        {"1.10", "1.9.0", -1},      // invalid: byte-wise, '1' < '9'
        {"x", "1.0.0", 1},          // invalid: byte-wise
        {"1.0.0-\xC3", "1.0.0-a", 1},  // unsigned bytes
    };
    for (const CompareCase &c : cases) {
        EXPECT_EQ(sign_of(compare_semver(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, and equal rows must stay 0 in both
        // directions.
        EXPECT_EQ(sign_of(compare_semver(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
    }
}

struct SatisfyCase {
    const char *version;
    const char *constraint;
    bool satisfied;
};

TEST(ModVersions, SatisfiesTable) {
    // The caret asks for the same major and at least the given version, with no special rule for
    // major 0, so 0.9.0 satisfies ^0.2.3. An invalid version on either side of a caret fails. With
    // ">= 1.0.0" the operand begins with a blank, which sorts below '1', so the term holds. A term
    // without a known operator must equal the version text, which is why "=1.0.0" fails.
    const SatisfyCase cases[] = {
        {"1.4.0", "^1.2.0", true},
        {"2.0.0", "^1.2.0", false},
        {"1.1.9", "^1.2.0", false},
        {"0.9.0", "^0.2.3", true},
        {"x", "^1.0.0", false},
        {"1.0.0", "^x", false},
        {"1.0.0", ">= 1.0.0", true},  // the operand keeps its blank: byte-wise
        {"1.0.0", ">=1.0.0", true},
        {"0.9.9", ">=1.0.0", false},
        {"1.0.0", "<=1.0.0", true},
        {"1.0.1", "<=1.0.0", false},
        {"1.0.1", ">1.0.0", true},
        {"1.0.0", ">1.0.0", false},
        {"1.0.0-rc1", "<1.0.0", true},
        {"1.0.0", "<1.0.0", false},
        {"1.0.0", "1.0.0", true},
        {"1.0.0", "1.0", false},
        {"1.0.0", "=1.0.0", false},
        {"01.0.0", "1.0.0", false},  // literal, byte for byte
        {"1.0.0", "", true},
        {"1.0.0", "*", true},
        {"not a version", "", true},
        {"not a version", "*", true},
    };
    for (const SatisfyCase &c : cases)
        EXPECT_EQ(version_satisfies(c.version, c.constraint), c.satisfied) << c.version << " / " << c.constraint;
}

TEST(ModVersions, SelectedVersion) {
    ModCatalog catalog;
    // Two of these keys spell the same version, so the choice between them rests on the tie rule
    // and not on the numbers.
    for (const char *v : {"1.0.0", "01.0.0", "0.9.0"}) catalog["p"][v] = ModPackageBuilder("p", v).legacy().build();
    for (const char *v : {"1.0.0", "2.0.0"}) catalog["q"][v] = ModPackageBuilder("q", v).legacy().build();

    struct Case {
        const char *id;
        const char *stored;
        const char *expected;  // null: none
    };
    const Case cases[] = {
        {"p", "", "01.0.0"},  // equals 1.0.0, first in byte order
        {"q", "", "2.0.0"},
        {"q", "3.0.0", nullptr},
        {"q", "2.0.0", "2.0.0"},
        {"q", "1.0.0", "1.0.0"},
        {"absent", "", nullptr},
        {"absent", "1.0.0", nullptr},
    };
    for (const Case &c : cases) {
        ModSelection selection;
        // An empty text means that no version is stored, and the highest installed one is taken. A
        // stored version that is not installed gives null and does not fall back to another.
        selection.version = c.stored;
        const ModPackage *found = find_selected(catalog, c.id, selection);
        if (c.expected == nullptr) {
            EXPECT_EQ(found, nullptr) << c.id << " " << c.stored;
        } else {
            ASSERT_NE(found, nullptr) << c.id << " " << c.stored;
            // Compares addresses, which proves that the result lies in the catalog and also tells
            // 01.0.0 from 1.0.0, two entries that compare_semver treats as equal.
            EXPECT_EQ(found, &catalog[c.id][c.expected]) << c.id << " " << c.stored;
        }
    }
}

}  // namespace
