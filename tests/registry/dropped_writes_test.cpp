// A write that fails drops the hive's write transaction, which the handles of a process
// share: every handle that wrote in it learns so, at its next call, flush or close,
// instead of being told that its writes were kept.
#include "platform_leg.h"
#include "registry_fixture.h"
#include "test_hooks.h"

namespace {

class DroppedWritesTest : public RegistryTest {
  protected:
    void SetUp() override {
        first_ = Create("Dropped\\First");
        second_ = Create("Dropped\\Second");
        ASSERT_EQ(SetText(first_, "v", "acknowledged"), ERROR_SUCCESS);
    }
    void TearDown() override {
        ImagenhTestFailRegistryWrite(0);
        RegistryTest::TearDown();
    }
    // first_ wrote in the dropped transaction: it fails from now on, and nothing of
    // that transaction reached the hive.
    void ExpectFirstLost() {
        EXPECT_EQ(RegFlushKey(first_), ERROR_REGISTRY_IO_FAILED);
        EXPECT_EQ(SetText(first_, "v", "again"), ERROR_REGISTRY_IO_FAILED);
        EXPECT_EQ(RegQueryValueExA(first_, "v", nullptr, nullptr, nullptr, nullptr),
                  ERROR_REGISTRY_IO_FAILED);
        EXPECT_EQ(RegCloseKey(first_), ERROR_REGISTRY_IO_FAILED);
        EXPECT_EQ(RegCloseKey(second_), ERROR_REGISTRY_IO_FAILED);
        for (const char* name : {"First", "Second"}) {
            HKEY key = nullptr;
            ASSERT_EQ(Open(std::string("Dropped\\") + name, KEY_READ, &key), ERROR_SUCCESS);
            EXPECT_EQ(Values(key), Pairs{}) << name;
            RegCloseKey(key);
        }
    }

    HKEY first_ = nullptr;
    HKEY second_ = nullptr;
};

TEST_F(DroppedWritesTest, AFailedWriteThroughAnotherHandle) {
    REQUIRE_STAND_IN_HOOKS();
    ImagenhTestFailRegistryWrite(1);
    EXPECT_EQ(SetText(second_, "w", "x"), ERROR_REGISTRY_IO_FAILED);
    ExpectFirstLost();
}

TEST_F(DroppedWritesTest, AFailedFlushThroughAnotherHandle) {
    REQUIRE_STAND_IN_HOOKS();
    ASSERT_EQ(SetText(second_, "w", "x"), ERROR_SUCCESS);
    ImagenhTestFailRegistryWrite(1);
    EXPECT_EQ(RegFlushKey(second_), ERROR_REGISTRY_IO_FAILED);
    ExpectFirstLost();
}

TEST_F(DroppedWritesTest, AWriteRefusedForItsName) {
    STAND_IN_ONLY("a refused write drops the writes made with it");
    EXPECT_EQ(SetText(second_, std::string(16384, 'n').c_str(), "x"), ERROR_INVALID_PARAMETER);
    ExpectFirstLost();
}

TEST_F(DroppedWritesTest, WritesKeptWhenNothingFailed) {
    ASSERT_EQ(SetText(second_, "w", "x"), ERROR_SUCCESS);
    EXPECT_EQ(RegFlushKey(first_), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(first_), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(second_), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(Open("Dropped\\First", KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(Values(key), (Pairs{{"v", "acknowledged"}}));
    RegCloseKey(key);
}

} // namespace
