/*
 * Checks the life of a colour-matching object and what it takes from the stored device settings.
 * The factory tests create and release objects by hand and compare the open counts around them,
 * while the fixture tests get a new object each. Initialize has to come after SaveDevice, since it
 * loads the saved key into Settings and derives ProductId and DeviceName. GetModelSignature then
 * reads only Settings, so its test fills them directly and needs no hive.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "icm_test.h"

namespace {

TEST(IcmFactory, ExhaustedHeapGivesNullAndOne) {
    REQUIRE_STAND_IN_HOOKS();
    OpenCountsSnapshot counts;
    // The pointer starts as a non-null dummy, so finding null afterwards proves the factory wrote
    // it. The return value is 1 even without memory: a caller can tell failure only by the
    // pointer.
    CICMFunction* object = reinterpret_cast<CICMFunction*>(0x1);
    ImagenhTestFailAllocation(1);
    EXPECT_EQ(CreateICMObj(&object), 1);
    ImagenhTestFailAllocation(0);
    EXPECT_EQ(object, nullptr);
    counts.Verify();
}

TEST(IcmFactory, EitherReleaseFunctionDestroysTheObject) {
    OpenCountsSnapshot counts;
    CICMFunction* object = nullptr;
    CreateICMObj(&object);
    ASSERT_NE(object, nullptr);
    auto* icm = static_cast<CS_ICMFunction*>(object);
    EXPECT_STREQ(icm->DeviceName, "");
    EXPECT_STREQ(icm->ProductId, "");
    EXPECT_EQ(icm->Transform, nullptr);
    EXPECT_EQ(icm->Settings.GetCount(), 0);
    // A stored setting gives the object memory of its own, which the release has to free as well
    // for the counts to match.
    icm->Settings.SetString("Kept", "until the object goes", SETTING_STRING);
    EXPECT_EQ(DeleteImgEnhObj(reinterpret_cast<CSImageEnhance*>(object)), 1);
    counts.Verify();
}

using InitializeTest = IcmTest;

TEST_F(InitializeTest, ProductIdLosesTrailingSpacesOnly) {
    struct Case {
        std::string setting;
        const char* productId;
    };
    // Only spaces at the end go: an inner space and a tab stay, and an id of nothing but spaces
    // becomes empty. The 29 digits are cut to 23 characters.
    const Case cases[] = {
        {"ABC   ", "ABC"}, {"      ", ""},
        {"", ""},          {"A B ", "A B"},
        {"AB\t", "AB\t"},  {"12345678901234567890123456789", "12345678901234567890123"},
    };
    for (const Case& c : cases) {
        SaveDevice("Dev", {{"ProductId", c.setting, SETTING_STRING}});
        // Trimming an all-space or empty id works at the very start of ProductId, and this mark
        // would show a write in front of it.
        object->DeviceName[sizeof object->DeviceName - 1] = 'x'; // the byte before ProductId
        // Clearing the field keeps the result of the case before from passing for this one.
        std::memset(object->ProductId, 0, sizeof object->ProductId);
        ASSERT_EQ(object->Initialize("Dev", nullptr), COLORMATCH_OK) << c.setting;
        EXPECT_STREQ(object->ProductId, c.productId) << c.setting;
        EXPECT_EQ(object->DeviceName[sizeof object->DeviceName - 1], 'x');
        // Initialize without a name leaves DeviceName alone, so the terminator has to be put back
        // by hand.
        object->DeviceName[sizeof object->DeviceName - 1] = '\0';
    }
}

TEST_F(InitializeTest, AMissingProductIdBecomesEmptyInTheStore) {
    SaveDevice("Dev", {{"Other", "1", SETTING_STRING}});
    ASSERT_EQ(object->Initialize("Dev", "Scanner One"), COLORMATCH_OK);
    EXPECT_STREQ(object->ProductId, "empty");
    EXPECT_STREQ(object->DeviceName, "Scanner One");
    ASSERT_NE(object->Settings.Find("ProductId"), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(object->Settings.GetData("ProductId"))),
              "empty");
    // The count is two because the fallback id is added to the settings beside "Other", not just
    // copied to the field.
    EXPECT_EQ(object->Settings.GetCount(), 2);
}

TEST_F(InitializeTest, DeviceNameIsKeptWithoutANameAndCutWhenTooLong) {
    SaveDevice("Dev", {{"ProductId", "P", SETTING_STRING}});
    ASSERT_EQ(object->Initialize("Dev", nullptr), COLORMATCH_OK);
    EXPECT_STREQ(object->DeviceName, "");
    ASSERT_EQ(object->Initialize("Dev", "First"), COLORMATCH_OK);
    ASSERT_EQ(object->Initialize("Dev", nullptr), COLORMATCH_OK);
    EXPECT_STREQ(object->DeviceName, "First");
    std::string longName(200, 'n');
    ASSERT_EQ(object->Initialize("Dev", longName.c_str()), COLORMATCH_OK);
    // 200 characters are cut to 127, which leaves the last byte of a 128-byte field for the
    // terminator.
    EXPECT_EQ(std::string(object->DeviceName), longName.substr(0, 127));
}

TEST_F(InitializeTest, AMissingDeviceKeyFailsAndKeepsNameAndProduct) {
    SaveDevice("Dev", {{"ProductId", "ABC", SETTING_STRING}});
    ASSERT_EQ(object->Initialize("Dev", "Name"), COLORMATCH_OK);
    EXPECT_EQ(object->Initialize("Missing", "Other"), COLORMATCH_FAILED);
    EXPECT_STREQ(object->DeviceName, "Name");
    EXPECT_STREQ(object->ProductId, "ABC");
    // The failed load still empties the settings, although the name and the product id of the
    // earlier load survive.
    EXPECT_EQ(object->Settings.GetCount(), 0);
}

TEST_F(InitializeTest, ReloadingReplacesTheSettings) {
    SaveDevice("One", {{"ProductId", "P1", SETTING_STRING}, {"Tintwell", "ABCD", SETTING_BINARY}});
    SaveDevice("Two", {{"ProductId", "P2", SETTING_STRING}});
    ASSERT_EQ(object->Initialize("One", nullptr), COLORMATCH_OK);
    ASSERT_EQ(object->Initialize("Two", nullptr), COLORMATCH_OK);
    EXPECT_STREQ(object->ProductId, "P2");
    EXPECT_EQ(object->Settings.Find("Tintwell"), nullptr);
}

using ModelSignatureTest = IcmTest;

TEST_F(ModelSignatureTest, ComesFromTintwellReversedOrTheDefault) {
    // These are the bytes in memory order. On a little-endian machine they form the number
    // 0x51354E56, whose highest byte is the 'Q'.
    const char defaultBytes[4] = {'V', 'N', '5', 'Q'};
    DWORD signature = 0;
    ASSERT_EQ(object->GetModelSignature(nullptr, &signature), COLORMATCH_OK);
    EXPECT_EQ(std::memcmp(&signature, defaultBytes, 4), 0);
    EXPECT_EQ(signature, COLORMATCH_DEFAULT_MODEL);

    struct Case {
        std::string data;
        LONG kind;
        BYTE expected[4];
    };
    // The first four bytes are reversed whatever the kind says, and bytes past the fourth are
    // ignored. Shorter data counts as padded with zeros before the reversal: "AB" is A, B, 0, 0
    // and comes out as 0, 0, B, A.
    const Case cases[] = {
        {"Q5NV", SETTING_BINARY, {'V', 'N', '5', 'Q'}},
        {"ABCD", SETTING_STRING, {'D', 'C', 'B', 'A'}},
        {"ABCDEF", SETTING_BINARY, {'D', 'C', 'B', 'A'}},
        {"AB", SETTING_BINARY, {0, 0, 'B', 'A'}},
        {std::string("\x04\x03\x02\x01", 4), SETTING_LONG, {1, 2, 3, 4}},
        {std::string("\x01\x02", 2), SETTING_SHORT, {0, 0, 2, 1}},
    };
    for (const Case& c : cases) {
        object->Settings.SetBinary("Tintwell", c.data.data(), static_cast<LONG>(c.data.size()),
                                   c.kind);
        signature = 0;
        ASSERT_EQ(object->GetModelSignature("ignored", &signature), COLORMATCH_OK);
        EXPECT_EQ(std::memcmp(&signature, c.expected, 4), 0) << c.data;
    }
    object->Settings.SetBinary("Tintwell", "Q5NV", 4, SETTING_BINARY);
    object->GetModelSignature(nullptr, &signature);
    EXPECT_EQ(signature, COLORMATCH_DEFAULT_MODEL);
    EXPECT_EQ(signature, Signature("Q5NV")) << "the header model of a profile made for \"Q5NV\"";
}

} // namespace
