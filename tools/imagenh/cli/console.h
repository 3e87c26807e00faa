// Everything the tool prints on standard error: messages, notes and the progress bar.
// Safe to use from several threads; a message clears the bar first and redraws it after.
#ifndef IMAGENH_TOOL_CONSOLE_H
#define IMAGENH_TOOL_CONSOLE_H

#include <mutex>
#include <string>
#include <vector>

class Console {
  public:
    // The bar shows only on a terminal and never with --quiet; notes are silenced by --quiet.
    static void Configure(bool quiet);
    // "imagenh: SUBJECT: TEXT", or "imagenh: TEXT" for an empty subject.
    static void Error(const std::string& subject, const std::string& text);
    static void Note(const std::string& subject, const std::string& text);
    // "imagenh: SUBJECT: warning: TEXT", even with --quiet.
    static void Warning(const std::string& subject, const std::string& text);
    // Work of `total` items: each reports its own fraction done, from 0 to 1.
    static void StartProgress(size_t total);
    static void SetProgress(size_t item, double fraction);
    static void EndProgress();

  private:
    static void Print(const std::string& subject, const std::string& text);
    static void DrawBar();
    static void ClearBar();

    static std::mutex mutex_;
    static bool quiet_;
    static bool terminal_;
    static bool barShown_;
    static std::string lastBar_;
    static std::vector<double> fractions_;
};

#endif
