/*
 * Checks the exported create and release functions and the module handle that the library's entry
 * point records. The factory tests pair each creation with a release and compare the open counts
 * before and after.
 */
#include <gtest/gtest.h>

#include "imagenh.h"
#include "interface/module_entry.h"
#include "leak_check.h"

namespace {

TEST(Factories, CreateAndReleaseImageEnhancer) {
    OpenCountsSnapshot counts;
    CSImageEnhance* object = nullptr;
    EXPECT_EQ(CreateImgEnhObj(&object), 1);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(DeleteImgEnhObj(object), 1);
    counts.Verify();
}

TEST(Factories, ExhaustedHeapGivesNullAndOne) {
    REQUIRE_STAND_IN_HOOKS();
    OpenCountsSnapshot counts;
    // The dummy value shows that the factory itself sets the pointer to null, since the result is
    // 1 in either case.
    CSImageEnhance* object = reinterpret_cast<CSImageEnhance*>(0x1);
    ImagenhTestFailAllocation(1);
    EXPECT_EQ(CreateImgEnhObj(&object), 1);
    ImagenhTestFailAllocation(0);
    EXPECT_EQ(object, nullptr);
    counts.Verify();
}

TEST(Factories, ReleaseOfNullDoesNothing) {
    EXPECT_EQ(DeleteImgEnhObj(nullptr), 1);
    EXPECT_EQ(DeleteICMObj(nullptr), 1);
}

TEST(Factories, EitherReleaseFunctionReleasesAnImageEnhancer) {
    OpenCountsSnapshot counts;
    CSImageEnhance* object = nullptr;
    CreateImgEnhObj(&object);
    ASSERT_NE(object, nullptr);
    // The cast changes only the static type; the object is still an image enhancer, and the counts
    // show whether it was fully released.
    EXPECT_EQ(DeleteICMObj(reinterpret_cast<CICMFunction*>(object)), 1);
    counts.Verify();
}

TEST(ModuleEntry, ProcessAttachRecordedTheLibraryHandle) {
    EXPECT_NE(g_hModule, nullptr);
    char path[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(g_hModule, path, MAX_PATH), 0u);
    EXPECT_NE(std::string(path).find("imagenh"), std::string::npos) << path;
}

TEST(ModuleEntry, OtherReasonsKeepTheHandle) {
    HMODULE recorded = g_hModule;
    // DllMain is called directly with a false handle, so storing it for one of these reasons would
    // show as a changed g_hModule.
    for (DWORD reason : {DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_DETACH}) {
        EXPECT_EQ(DllMain(reinterpret_cast<HINSTANCE>(0x1234), reason, nullptr), TRUE);
        EXPECT_EQ(g_hModule, recorded);
    }
}

} // namespace
