// The exported classes hold nothing but their virtual table: copying and assigning
// leave every object as it was, and each keeps working through its own table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imagenh.h"
#include "recording_image.h"

namespace {

template <typename Object> std::vector<unsigned char> BytesOf(const Object& object) {
    std::vector<unsigned char> bytes(sizeof(Object));
    // The bytes as they lie, the table pointer among them.
    std::memcpy(bytes.data(), static_cast<const void*>(&object), sizeof(Object));
    return bytes;
}

// The object still dispatches to the library's Scale.
void ExpectScales(CSImageEnhance& object) {
    RecordingImage image(4, 2, 8, std::vector<BYTE>(8, 200));
    EXPECT_EQ(object.Scale(&image, 2, 1), 0);
    EXPECT_EQ(image.calls.size(), 1u);
}

TEST(InterfaceCopies, CopyConstructionCopiesNothing) {
    EXPECT_EQ(sizeof(CS_ImageEnhance), sizeof(void*)); // the table reference alone
    const CS_ImageEnhance original;
    const std::vector<unsigned char> before = BytesOf(original);
    CS_ImageEnhance copy(original);
    EXPECT_EQ(BytesOf(original), before);
    EXPECT_EQ(BytesOf(copy), before);
    ExpectScales(copy);
}

TEST(InterfaceCopies, AssignmentChangesNeitherObject) {
    CSImageEnhance* made = nullptr;
    CreateImgEnhObj(&made);
    ASSERT_NE(made, nullptr);
    const CS_ImageEnhance source;
    const std::vector<unsigned char> targetBefore(reinterpret_cast<unsigned char*>(made),
                                                  reinterpret_cast<unsigned char*>(made) +
                                                      sizeof(CS_ImageEnhance));
    const std::vector<unsigned char> sourceBefore = BytesOf(source);

    CSImageEnhance& target = *made;
    EXPECT_EQ(&(target = source), &target); // through the interface
    CS_ImageEnhance& concrete = static_cast<CS_ImageEnhance&>(*made);
    EXPECT_EQ(&(concrete = source), &concrete);

    EXPECT_EQ(BytesOf(concrete), targetBefore);
    EXPECT_EQ(BytesOf(source), sourceBefore);
    ExpectScales(target);
    DeleteImgEnhObj(made);
}

} // namespace
