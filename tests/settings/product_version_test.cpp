/*
 * Checks how a version text is reduced to its first two parts, and how the process-wide
 * g_ProductVersion steers the path of device keys. The first tests call StoreProductVersion and
 * ReadProductVersion on local buffers. The later ones change the global before a save, so their
 * fixture has to put it back.
 */
#include <cstring>
#include <string>

#include "settings/product_version.h"
#include "settings_fixture.h"

namespace {

TEST(ProductVersion, Reductions) {
    // The pairs show the rules together: commas become dots, only the first space goes, and the
    // text ends before a second dot. So "1 , 2" gives "1. 2", and "1, 2, 1, 1" gives "1.2".
    struct Case {
        const char* text;
        const char* reduced;
    } cases[] = {
        {"1, 2, 1, 1", "1.2"}, {"2.05.0.3", "2.05"}, {"3", "3"}, {"1 , 2", "1. 2"},
        {"1,2", "1.2"},        {" 1.2.3", "1.2"},    {"", ""},   {"a b c", "ab c"},
    };
    for (const Case& c : cases) {
        char buffer[PRODUCT_VERSION_SIZE] = {};
        StoreProductVersion(buffer, c.text, std::strlen(c.text) + 1);
        EXPECT_STREQ(buffer, c.reduced) << c.text;
    }
}

TEST(ProductVersion, LongTextIsCutToTheBuffer) {
    std::string text(100, '7');
    // The 8 spare bytes filled with '#' make a write past the size visible inside the array.
    char buffer[PRODUCT_VERSION_SIZE + 8];
    std::memset(buffer, '#', sizeof buffer);
    StoreProductVersion(buffer, text.c_str(), static_cast<size_t>(text.size()) + 1);
    EXPECT_EQ(std::string(buffer), std::string(PRODUCT_VERSION_SIZE - 1, '7'));
    EXPECT_EQ(buffer[PRODUCT_VERSION_SIZE], '#');
}

TEST(ProductVersion, LibraryCarriesOneTwo) {
    OpenCountsSnapshot counts;
    char buffer[PRODUCT_VERSION_SIZE] = {};
    EXPECT_EQ(ReadProductVersion(buffer), 0);
    EXPECT_STREQ(buffer, "1.2");
    counts.Verify();
}

// Keeps the process-wide version as it was for the other tests.
class CachedVersionTest : public SettingsTest {
  protected:
    void SetUp() override { std::memcpy(saved_, g_ProductVersion, sizeof saved_); }
    void TearDown() override {
        std::memcpy(g_ProductVersion, saved_, sizeof saved_);
        SettingsTest::TearDown();
    }

  private:
    char saved_[PRODUCT_VERSION_SIZE];
};

TEST_F(CachedVersionTest, VersionOnceReadIsNotReadAgain) {
    // Differs from the library's own 1.2, so the key's path shows which version the save used.
    std::strcpy(g_ProductVersion, "7.7");
    store().SetString("v", "1", SETTING_STRING);
    EXPECT_EQ(store().SaveUserSettings("Cached"), 0);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\Quarnel\\WIA\\7.7\\Devices\\Cached"));
    EXPECT_EQ(store().LoadUserSettings("Cached"), 0);
    EXPECT_EQ(store().GetCount(), 1);
    EXPECT_STREQ(g_ProductVersion, "7.7");
}

TEST_F(CachedVersionTest, EmptyVersionIsReadByTheNextOperation) {
    g_ProductVersion[0] = '\0';
    EXPECT_EQ(store().SaveUserSettings("Read"), 0);
    EXPECT_STREQ(g_ProductVersion, "1.2");
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\Quarnel\\WIA\\1.2\\Devices\\Read"));
}

} // namespace
