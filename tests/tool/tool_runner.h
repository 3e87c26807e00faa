// Runs the built imagenh tool in a scratch folder with its own hives and colour directory.
#ifndef IMAGENH_TEST_TOOL_RUNNER_H
#define IMAGENH_TEST_TOOL_RUNNER_H

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "image/page.h"

struct ToolResult {
    int status = -1;
    std::string out;
    std::string err;
};

// A fixture with a fresh temporary folder per test; the tool's hives and colour directory
// live in it, and it is removed afterwards.
class ToolTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs "imagenh ARGUMENTS..." with `input` on standard input.
    ToolResult Run(const std::vector<std::string>& arguments, const std::string& input = "");
    // The same, with files the tool writes limited to `bytes` (writes past it fail with
    // EFBIG, for root too).
    ToolResult RunWithFileSizeLimit(const std::vector<std::string>& arguments, size_t bytes);
    // The same, with standard output on a terminal.
    ToolResult RunOnTerminal(const std::vector<std::string>& arguments);
    // The same, with standard error on a terminal, where the progress bar is drawn.
    ToolResult RunWithErrorsOnTerminal(const std::vector<std::string>& arguments);
    // A variable of the tool's environment in the runs that follow.
    void SetEnvironment(const std::string& name, const std::string& value);
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    // Made empty for each test; the colour system writes its sRGB profile in it on first use.
    std::string ColorDir() const { return Path("color"); }
    // The files in the scratch folder (not in subfolders), sorted.
    std::vector<std::string> Files() const;

    static void WriteFile(const std::string& path, const std::string& bytes);
    static std::string ReadFile(const std::string& path);
    static bool Exists(const std::string& path);

  private:
    enum class Terminal { None, Output, Errors };
    ToolResult RunTool(const std::vector<std::string>& arguments, const std::string& input,
                       size_t fileSizeLimit, Terminal terminal);

    std::string folder_;
    std::vector<std::pair<std::string, std::string>> environment_;
};

// A page of this size with its pixels allocated, all zero.
Page BlankPage(uint32_t width, uint32_t height, uint32_t bitsPerPixel);
// Pages with random pixels (fixed seed), padding bytes zero.
Page RandomPage(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t seed);
// Pixels of a line without the padding after the last pixel.
bool SamePixels(const Page& a, const Page& b);

#endif
