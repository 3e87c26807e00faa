// Initialize and CreateTransform of the colour-matching object with each library heap
// allocation failing in turn, on a device whose source profile is chosen by its
// "Tintwell" model among decoys and whose destination is the default sRGB profile (the
// associated destination is swept with the colour tests). Every attempt leaves nothing
// open; a failed CreateTransform holds no transform.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../icm/icm_test.h"
#include "allocation_sweep.h"

namespace {

class IcmAllocationFailures : public IcmTest {
  protected:
    void SetUp() override {
        IcmTest::SetUp();
        Install("decoy.icm", ScannerProfileBytes(Signature("Q5NV"), 1.0));
        Install("model.icm", ScannerProfileBytes(Signature("K7X2"), 1.7));
        Install("readme.txt", "not a profile");
        Install("sRGB Color Space Profile.icm", SrgbProfileBytes());
        SaveDevice("Sweep", {{"ProductId", "QS-100  ", SETTING_STRING},
                             {"Tintwell", "K7X2", SETTING_BINARY},
                             {"Gain", std::string("\x2a\0\0\0", 4), SETTING_LONG}});
    }
};

// A value the load could not hold is passed over without a report, so Initialize still
// succeeds; a missing "ProductId" then reads as the store's "empty".
TEST_F(IcmAllocationFailures, InitializeLoadsWhatItCanAtEachAllocation) {
    REQUIRE_STAND_IN_HOOKS();
    ASSERT_EQ(object->Initialize("Sweep", "Warm-up"), COLORMATCH_OK); // reads the version once
    object->Settings.RemoveAll();
    const uint64_t points = SweepAllocations([&](uint64_t n) {
        std::strcpy(object->ProductId, "before");
        FailingAllocation failing(n);
        const LONG result = object->Initialize("Sweep", "Quarnel Scanner");
        const bool reached = failing.Stop();
        EXPECT_EQ(result, COLORMATCH_OK);
        EXPECT_STREQ(object->DeviceName, "Quarnel Scanner");
        for (LONG i = 0; i < object->Settings.GetCount(); ++i)
            EXPECT_NE(object->Settings.GetAt(i), nullptr);
        const std::string productId = object->ProductId;
        if (reached) {
            EXPECT_TRUE(productId == "QS-100" || productId == "empty" || productId == "before")
                << productId;
        } else {
            EXPECT_EQ(productId, "QS-100");
            EXPECT_EQ(object->Settings.GetCount(), 3);
        }
        object->Settings.RemoveAll();
        return reached;
    });
    EXPECT_GT(points, 0u);
    ReportFigure("Initialize allocation points", points);
}

TEST_F(IcmAllocationFailures, CreateTransformFailsCleanlyAtEachAllocation) {
    REQUIRE_STAND_IN_HOOKS();
    ASSERT_EQ(object->Initialize("Sweep", "Quarnel Scanner"), COLORMATCH_OK);
    const uint64_t points = SweepAllocations([&](uint64_t n) {
        FailingAllocation failing(n);
        const LONG result =
            object->CreateTransform(COLORMATCH_MODE_DEVICE, COLORMATCH_METHOD_MODEL_SIGNATURE);
        const bool reached = failing.Stop();
        if (!reached) {
            EXPECT_EQ(result, COLORMATCH_OK);
            EXPECT_NE(object->Transform, nullptr);
        } else if (result != COLORMATCH_OK) {
            EXPECT_TRUE(result == COLORMATCH_FAILED || result == COLORMATCH_NO_PROFILE) << result;
            EXPECT_EQ(object->Transform, nullptr);
        }
        // The transform is released with the object; drop it so the counts compare.
        if (object->Transform) {
            DeleteColorTransform(object->Transform);
            object->Transform = nullptr;
        }
        return reached;
    });
    EXPECT_GT(points, 0u);
    ReportFigure("CreateTransform allocation points", points);
}

} // namespace
