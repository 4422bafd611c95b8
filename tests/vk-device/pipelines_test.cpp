// The graphics pipeline cache on lavapipe: every one of the 90 combinations
// made once and handed out again, out-of-range requests refused, and a
// failed creation (the test seam) printing its line, answering null and
// being retried at the next request.
#include <set>

#include "tests/vk-device/vk_world.h"

namespace {

using namespace vk_test;

// These tests drive get_pipeline against the real device and look into s_pipe_cache, which it
// fills on demand. One walks the valid argument ranges, one steps outside them and one forces a
// creation to fail. Each test needs init first and starts from the state VkWorld resets.
class VkPipelines : public VkWorld {};

TEST_F(VkPipelines, EachOfTheNinetyCombinationsIsMadeOnceAndHandedOutAgain) {
    ASSERT_EQ(init(1), 1);
    std::set<VkPipeline> made;
    for (int kind = 0; kind < 3; kind++)
        for (int blend = 0; blend < 5; blend++)
            for (int stencil = 0; stencil < 3; stencil++)
                for (int variant = 0; variant < 2; variant++) {
                    const VkPipeline p = get_pipeline(kind, blend, stencil, variant);
                    ASSERT_NE(p, VK_NULL_HANDLE) << kind << blend << stencil << variant;
                    EXPECT_EQ(s_pipe_cache[60 * kind + 6 * blend + 2 * stencil + variant], p);
                    EXPECT_EQ(get_pipeline(kind, blend, stencil, variant), p);
                    made.insert(p);
                }
    // The set drops repeated handles, so 90 (3 x 5 x 3 x 2) proves that no two combinations share
    // a pipeline.
    EXPECT_EQ(made.size(), 90u);
    int filled = 0;
    for (VkPipeline p : s_pipe_cache) filled += p != VK_NULL_HANDLE;
    EXPECT_EQ(filled, 90);
}

TEST_F(VkPipelines, OutOfRangeRequestsGetNoPipeline) {
    ASSERT_EQ(init(1), 1);
    // Arguments must be checked one by one, not through the slot they add up to: stencil 3 would
    // give 2 * 3 = 6, the valid slot of blend 1, stencil 0.
    const int bad[][4] = {{3, 0, 0, 0}, {-1, 0, 0, 0}, {0, 5, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 2}, {1, -1, 0, 0}};
    for (const auto &b : bad) EXPECT_EQ(get_pipeline(b[0], b[1], b[2], b[3]), VK_NULL_HANDLE) << b[0] << b[1] << b[2] << b[3];
    int filled = 0;
    for (VkPipeline p : s_pipe_cache) filled += p != VK_NULL_HANDLE;
    EXPECT_EQ(filled, 0);
}

TEST_F(VkPipelines, AFailedCreationPrintsItsLineAnswersNullAndIsRetried) {
    ASSERT_EQ(init(2), 1);
    s_fail_graphics_pipelines = 1;
    testing::internal::CaptureStdout();
    const VkPipeline failed = get_pipeline(kPipeBlit, 3, 2, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(failed, VK_NULL_HANDLE);
    EXPECT_EQ(out, "tolvane: vulkan: graphics pipeline create failed\n");
    EXPECT_EQ(s_pipe_cache[pipeline_slot(kPipeBlit, 3, 2, 1)], VK_NULL_HANDLE);
    testing::internal::CaptureStdout();
    // The test leaves the seam alone after the failure, so success here shows that one failed
    // creation uses it up and that the null answer was not remembered.
    const VkPipeline retried = get_pipeline(kPipeBlit, 3, 2, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(retried, VK_NULL_HANDLE);
    EXPECT_EQ(get_pipeline(kPipeBlit, 3, 2, 1), retried);
}

}  // namespace
