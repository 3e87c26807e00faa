#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "leak_check.h"
#include "settings/setting_store.h"

namespace {

class SettingStoreTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // The store has to go before the check, or what it still holds would be counted as left
        // open.
        store_.reset();
        counts_.Verify();
    }
    CSettingStore& store() { return *store_; }
    // The index must be in range: GetAt gives null past the end, and the result is used unchecked.
    std::string NameAt(LONG index) { return store_->GetAt(index)->GetName(); }

  private:
    // Declared ahead of store_, since members are initialised in this order and the snapshot has
    // to precede the store.
    OpenCountsSnapshot counts_;
    std::unique_ptr<CSettingStore> store_ = std::make_unique<CSettingStore>();
};

TEST_F(SettingStoreTest, NewStoreIsEmpty) {
    EXPECT_EQ(store().Find("x"), nullptr);
    EXPECT_EQ(store().GetData("x"), nullptr);
    // A missing name has size -1, which tells it apart from a value that exists without data and
    // has size 0.
    EXPECT_EQ(store().GetSize("x"), -1);
    EXPECT_EQ(store().Remove("x"), -1);
    EXPECT_EQ(store().RemoveAt(0), -1);
    EXPECT_EQ(store().GetInfo(0, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(store().RemoveAll(), 0);
    EXPECT_EQ(store().GetCount(), 0);
    EXPECT_EQ(store().GetCapacity(), 64);
    EXPECT_EQ(store().GetLastRegistryStatus(), 0);
}

TEST_F(SettingStoreTest, FindOrAddAddsEmptyTextOnce) {
    // A new entry holds the five letters "empty", not a text of length zero.
    CSettingValue* value = store().FindOrAdd("ProductId");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetKind(), SETTING_STRING);
    EXPECT_EQ(value->GetSize(), 5);
    EXPECT_STREQ(reinterpret_cast<const char*>(value->GetData()), "empty");
    EXPECT_EQ(store().FindOrAdd("ProductId"), value);
    EXPECT_EQ(store().GetCount(), 1);
}

TEST_F(SettingStoreTest, SettingAgainChangesTheValueInPlace) {
    // Takes index 0, so that finding "Mode" at index 1 later shows that replacing did not move it.
    store().SetString("First", "1", SETTING_STRING);
    EXPECT_EQ(store().SetString("Mode", "x", SETTING_STRING), 0);
    const BYTE four[] = {1, 2, 3, 4};
    EXPECT_EQ(store().SetBinary("Mode", four, 4, SETTING_LONG), 0);
    EXPECT_EQ(store().GetCount(), 2);
    EXPECT_EQ(NameAt(1), "Mode");
    EXPECT_EQ(store().GetAt(1)->GetKind(), SETTING_LONG);
    EXPECT_EQ(store().GetSize("Mode"), 4);
}

TEST_F(SettingStoreTest, NamesDifferingInCaseAreTwoValues) {
    store().SetString("Gamma", "1", SETTING_STRING);
    store().SetString("gamma", "2", SETTING_STRING);
    EXPECT_EQ(store().GetCount(), 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(store().GetData("gamma")), "2");
}

TEST_F(SettingStoreTest, GrowsInStepsOf64WhenFull) {
    for (int i = 0; i < 63; ++i)
        store().SetString(("v" + std::to_string(i)).c_str(), "x", SETTING_STRING);
    EXPECT_EQ(store().GetCapacity(), 64);
    // The list grows when a value fills the last slot, not when one no longer fits: the 64th value
    // gives 128 and the 128th gives 192.
    store().SetString("v63", "x", SETTING_STRING);
    EXPECT_EQ(store().GetCount(), 64);
    EXPECT_EQ(store().GetCapacity(), 128);
    for (int i = 64; i < 128; ++i)
        store().SetString(("v" + std::to_string(i)).c_str(), "x", SETTING_STRING);
    EXPECT_EQ(store().GetCapacity(), 192);
    EXPECT_EQ(NameAt(127), "v127");
    store().RemoveAll();
    EXPECT_EQ(store().GetCount(), 0);
    // Removing all values keeps the grown list for reuse.
    EXPECT_EQ(store().GetCapacity(), 192);
}

TEST_F(SettingStoreTest, RemovalKeepsTheOrderOfTheOthers) {
    store().SetString("Red", "r", SETTING_STRING);
    store().SetString("Green", "g", SETTING_STRING);
    store().SetString("Blue", "b", SETTING_STRING);
    // Remove returns the index the value had, here 1, while RemoveAt below returns 0 for success.
    EXPECT_EQ(store().Remove("Green"), 1);
    EXPECT_EQ(store().GetCount(), 2);
    EXPECT_EQ(NameAt(0), "Red");
    EXPECT_EQ(NameAt(1), "Blue");
    EXPECT_EQ(store().RemoveAt(1), 0);
    EXPECT_EQ(store().GetCount(), 1);
    EXPECT_EQ(NameAt(0), "Red");
    EXPECT_EQ(store().RemoveAt(-1), -1);
    EXPECT_EQ(store().RemoveAt(1), -1);
    EXPECT_EQ(store().GetAt(1), nullptr);
}

TEST_F(SettingStoreTest, GetInfoCopiesExactlyTheData) {
    store().SetString("Name", "abc", SETTING_STRING);
    char name[260] = {};
    char data[8];
    // The filler shows where the copy stops: "abc" takes three bytes, and the fourth stays '#'
    // because no ending zero is written.
    std::memset(data, '#', sizeof data);
    LONG size = -1, kind = -1;
    EXPECT_EQ(store().GetInfo(0, name, data, &size, &kind), 0);
    EXPECT_STREQ(name, "Name");
    EXPECT_EQ(std::string(data, 4), "abc#");
    EXPECT_EQ(size, 3);
    EXPECT_EQ(kind, SETTING_STRING);
    // Each output pointer may be null; the result then only says whether the index exists.
    EXPECT_EQ(store().GetInfo(0, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(store().GetInfo(1, name, data, &size, &kind), -1);
}

TEST_F(SettingStoreTest, ValueWithoutDataGivesNullAndZero) {
    // The size of 4 is dropped because there are no bytes to go with it, yet the entry itself is
    // added.
    store().SetBinary("Empty", nullptr, 4, SETTING_BINARY);
    EXPECT_EQ(store().GetCount(), 1);
    EXPECT_EQ(store().GetData("Empty"), nullptr);
    EXPECT_EQ(store().GetSize("Empty"), 0);
}

// Fails allocation 1, 2, 3 ... of an append until it succeeds: every failure adds
// nothing, leaves no null entry and leaks nothing.
TEST_F(SettingStoreTest, ExhaustedHeapAddsNothing) {
    REQUIRE_STAND_IN_HOOKS();
    // With 63 values the next append also has to grow the list, so the failures reach that step
    // too.
    for (int i = 0; i < 63; ++i)
        store().SetString(("v" + std::to_string(i)).c_str(), "x", SETTING_STRING);
    for (uint64_t failing = 1;; ++failing) {
        ImagenhTestFailAllocation(failing);
        // SetString returns 0 after a failure as well as after success, so only the count tells
        // the two apart.
        EXPECT_EQ(store().SetString("last", "text", SETTING_STRING), 0);
        ImagenhTestFailAllocation(0);
        // The first append that gets through ends the loop; until then the store must look
        // untouched.
        if (store().GetCount() == 64) {
            EXPECT_EQ(store().GetCapacity(), 128);
            break;
        }
        ASSERT_EQ(store().GetCount(), 63) << failing;
        EXPECT_EQ(store().GetCapacity(), 64);
        EXPECT_EQ(store().Find("last"), nullptr);
        for (LONG i = 0; i < store().GetCount(); ++i)
            ASSERT_NE(store().GetAt(i), nullptr);
    }
    ImagenhTestFailAllocation(1);
    // FindOrAdd, unlike SetString, shows the failure to its caller, as a null pointer.
    EXPECT_EQ(store().FindOrAdd("ProductId"), nullptr);
    ImagenhTestFailAllocation(0);
}

// Large stores find names through an index beside the list: the same answers, the same
// order, also when the index could not get memory and the store walks its list instead.
TEST_F(SettingStoreTest, ALargeStoreFindsEveryNameInOrder) {
    uint64_t indexAllocation = 0;
    // The pass with memory has to come first, because it records the allocation number that the
    // starved pass hands to the hook.
    for (bool starved : {false, true}) {
        SCOPED_TRACE(starved ? "index without memory" : "index");
        if (starved)
            REQUIRE_STAND_IN_HOOKS();
        store().RemoveAll();
        for (int i = 0; i < 1000; ++i) {
            // The 64th value builds the index, with the last allocation it makes.
            uint64_t before = ImagenhTestAllocationCount();
            if (starved && i == 63)
                ImagenhTestFailAllocation(indexAllocation);
            store().SetString(("v" + std::to_string(i)).c_str(), "x", SETTING_STRING);
            ImagenhTestFailAllocation(0);
            if (!starved && i == 63)
                indexAllocation = ImagenhTestAllocationCount() - before;
        }
        // "V5" is a new name and goes to the end, "v7" is replaced in place: 1001 values, and 1000
        // once "v3" is gone.
        store().SetString("V5", "upper", SETTING_STRING);
        store().SetString("v7", "again", SETTING_STRING);
        EXPECT_EQ(store().Remove("v3"), 3);
        EXPECT_EQ(store().Remove("v3"), -1);
        ASSERT_EQ(store().GetCount(), 1000);
        EXPECT_STREQ(reinterpret_cast<char*>(store().GetData("v7")), "again");
        EXPECT_STREQ(reinterpret_cast<char*>(store().GetData("V5")), "upper");
        EXPECT_EQ(store().Find("v3"), nullptr);
        for (int i = 0; i < 1000; ++i) {
            if (i == 3)
                continue;
            // Values behind the removed "v3" move down by one, so "v4" is at index 3 and "v999" at
            // 998, which leaves 999 for "V5".
            EXPECT_EQ(store().Find(("v" + std::to_string(i)).c_str()),
                      store().GetAt(i < 3 ? i : i - 1));
        }
        EXPECT_EQ(NameAt(999), "V5");
    }
}

} // namespace
