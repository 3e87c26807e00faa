// Runs the driver suite that a compiler of Microsoft's C++ ABI built (driver_suite.cpp)
// against the shipped imagenh.dll. This side sets up what a driver's machine holds
// (the device's settings, its profile in the colour directory) and writes what the
// suite compares with: the plain reference's scaled images, and the colour session as
// a caller of this compiler's ABI sees it through the same interface.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "icm_test.h"
#include "recording_image.h"
#include "reference_scale.h"
#include "scale_cases.h"
#include "suite_data.h"

namespace {

// The suite's file, in the order suite_data.h gives.
class SuiteFile {
  public:
    void Number(uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(static_cast<char>(value >> (8 * i)));
    }
    void Bytes(const std::vector<uint8_t>& data) {
        Number(static_cast<uint32_t>(data.size()));
        bytes_.append(data.begin(), data.end());
    }
    void Path(const char* path) { Bytes(std::vector<uint8_t>(path, path + std::strlen(path) + 1)); }
    const std::string& bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

// One shape per depth, each axis shrinking or growing, with widths whose lines end
// in padding.
const Shape kShapes[] = {
    {1, 37, 11, 23, 17}, {8, 29, 13, 61, 7},  {16, 17, 9, 8, 19},
    {24, 31, 12, 45, 6}, {48, 13, 14, 7, 29},
};

std::vector<uint8_t> RandomLines(const Shape& s, Draw& draw) {
    std::vector<uint8_t> pixels(
        static_cast<size_t>(RecordingImage::Stride(s.width, s.bitsPerPixel)) * s.height);
    for (uint8_t& byte : pixels)
        byte = static_cast<uint8_t>(draw.Below(256));
    return pixels;
}

void WriteScaleCases(SuiteFile& file) {
    Draw draw(11);
    file.Number(static_cast<uint32_t>(std::size(kShapes)));
    for (const Shape& s : kShapes) {
        for (uint32_t value : {s.bitsPerPixel, s.width, s.height, s.newWidth, s.newHeight})
            file.Number(value);
        const std::vector<uint8_t> source = RandomLines(s, draw);
        file.Bytes(source);
        file.Bytes(
            ReferenceScale(source, s.width, s.height, s.bitsPerPixel, s.newWidth, s.newHeight));
    }
}

std::vector<uint8_t> Translated(CICMFunction& colour, std::vector<uint8_t> pixels,
                                LONG bitsPerPixel) {
    const ULONG samples =
        static_cast<ULONG>(bitsPerPixel == 48 ? pixels.size() / 2 : pixels.size());
    EXPECT_EQ(colour.TranslatePixels(pixels.data(), nullptr, samples, bitsPerPixel), COLORMATCH_OK);
    return pixels;
}

void WriteColourSession(SuiteFile& file, CICMFunction& colour) {
    ASSERT_EQ(colour.Initialize(IMAGENH_SUITE_DEVICE_KEY, IMAGENH_SUITE_DEVICE_NAME),
              COLORMATCH_OK);
    char path[MAX_PATH] = "";
    file.Number(static_cast<uint32_t>(colour.GetDefaultProfile(path)));
    file.Path(path);
    file.Number(static_cast<uint32_t>(colour.GetDeviceProfile(path)));
    file.Path(path);
    char source[MAX_PATH] = "";
    char destination[MAX_PATH] = "";
    file.Number(static_cast<uint32_t>(colour.SelectProfiles(
        COLORMATCH_MODE_DEVICE, COLORMATCH_METHOD_MODEL_SIGNATURE, source, destination)));
    file.Path(source);
    file.Path(destination);
    file.Number(static_cast<uint32_t>(
        colour.CreateTransform(COLORMATCH_MODE_DEVICE, COLORMATCH_METHOD_MODEL_SIGNATURE)));

    std::vector<uint8_t> pixels24, pixels48;
    for (int i = 0; i < 48; ++i) {
        pixels24.insert(pixels24.end(), {uint8_t(i * 5), uint8_t(250 - i * 3), uint8_t(i * 11)});
        for (uint16_t sample :
             {uint16_t(i * 1301), uint16_t(65535 - i * 977), uint16_t(i * 613 + 9)})
            pixels48.insert(pixels48.end(), {uint8_t(sample), uint8_t(sample >> 8)});
    }
    file.Bytes(pixels24);
    file.Bytes(Translated(colour, pixels24, 24));
    file.Bytes(pixels48);
    file.Bytes(Translated(colour, pixels48, 48));
}

// The exit code of a program beside this one: 0 when every check passed. Its report
// goes to this program's output.
DWORD RunBesideThisProgram(const char* name) {
    char program[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::string commandLine = (std::filesystem::path(program).parent_path() / name).string();
    std::fflush(stdout);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        ADD_FAILURE() << "cannot start " << commandLine << ": error " << GetLastError();
        return 1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode;
}

// The device of suite_data.h, with its settings and its scanner profile.
class MsvcDriverSuite : public IcmTest {
  protected:
    void SetUp() override {
        IcmTest::SetUp();
        Install("msvc-suite.icm", ScannerProfileBytes(Signature("K7X2"), 1.7));
        SaveDevice(IMAGENH_SUITE_DEVICE_KEY,
                   {{"ProductId", "QS-200", SETTING_STRING}, {"Tintwell", "K7X2", SETTING_BINARY}});
    }
};

TEST_F(MsvcDriverSuite, PassesAgainstTheShippedLibrary) {
    SuiteFile file;
    WriteScaleCases(file);
    WriteColourSession(file, *object);
    ScopedEnvironment data(IMAGENH_SUITE_DATA_VARIABLE,
                           scratch.WriteFile("suite.data", file.bytes()).string());
    EXPECT_EQ(RunBesideThisProgram("msvc_driver.exe"), 0u);
}

// Loaded and unloaded without end, and used by many short-lived threads, the library
// leaves nothing behind (lifetime_suite.cpp).
TEST_F(MsvcDriverSuite, LoadsUnloadsAndThreadsLeaveNothingBehind) {
    EXPECT_EQ(RunBesideThisProgram("msvc_lifetime.exe"), 0u);
}

} // namespace
