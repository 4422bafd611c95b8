// A directory extent is disc data and may claim up to 4 GiB: listing one
// that reaches past the image allocates nothing of that size. The global
// operator new is replaced here to record the largest request while a
// listing runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>

#include "cdrom/iso_reader.h"
#include "disc_fixtures.h"
#include "tests/support/scratch_dir.h"

namespace {
bool s_recording = false;
size_t s_largest = 0;

void *allocate(size_t size) {
    if (s_recording && size > s_largest) s_largest = size;
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

void *operator new(size_t size) { return allocate(size); }
void *operator new[](size_t size) { return allocate(size); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t) noexcept { std::free(p); }

namespace {

TEST(DirectoryExtents, ClaimingMoreThanTheImageAllocatesNothingOfThatSize) {
    ScratchDir scratch("disc_alloc");
    ASSERT_TRUE(scratch.ok());
    const std::filesystem::path path = std::filesystem::path(scratch.path()) / "huge_root.iso";
    const discfix::Volume v = discfix::volume_with_huge_root();
    ASSERT_TRUE(discfix::write_file(path, v.bytes()));
    PS1::ISOReader reader;
    ASSERT_TRUE(reader.Open(path));

    s_largest = 0;
    s_recording = true;
    const size_t listed = reader.ListFiles("").size();
    PS1::ISOFileEntry e;
    const bool found = reader.FindFile("DIR/INNER.TXT", e);
    const size_t inside = reader.ListFilesByLBA(18, 0xFFFFFFFFu).size() + reader.ListFilesByLBA(23, 4097).size();
    s_recording = false;

    EXPECT_EQ(listed, 0u);
    EXPECT_FALSE(found);
    EXPECT_EQ(inside, 0u);
    EXPECT_LT(s_largest, v.bytes().size());

    // An extent inside the image is read whole.
    s_largest = 0;
    s_recording = true;
    const size_t in_image = reader.ListFilesByLBA(18, 2 * discfix::kCooked).size();
    s_recording = false;
    EXPECT_EQ(in_image, 4u);  // the root's three and, in the next sector, DIR's INNER.TXT
    EXPECT_GE(s_largest, 2 * discfix::kCooked);
}

}  // namespace
