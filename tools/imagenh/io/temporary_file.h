// A hidden file beside an output, filled and then renamed over it. Until it is renamed or
// removed, its name is kept where a signal handler can reach it: SIGINT, SIGTERM, SIGHUP
// and SIGPIPE remove every such file before the process ends as the signal would end it,
// so that an interrupted write leaves only the old output.
#ifndef IMAGENH_TOOL_TEMPORARY_FILE_H
#define IMAGENH_TOOL_TEMPORARY_FILE_H

#include <string>

// Installs the handlers, once, for the signals that the process does not ignore.
void RemoveTemporaryFilesOnSignals();

class TemporaryFile {
  public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    // Removes a file that was not renamed.
    ~TemporaryFile();

    // A new file ".NAME.XXXXXX" in `folder` for the output `name`, open for writing; a name
    // too long for that is shortened, so that the temporary name fits where `name` does.
    bool Create(const std::string& folder, const std::string& name, std::string& why);
    int Descriptor() const { return descriptor_; }
    // Closes the file and renames it to `target`; false with `why` when either fails, and
    // the file is then removed.
    bool Commit(const std::string& target, std::string& why);

  private:
    void Forget();

    int descriptor_ = -1;
    int slot_ = -1; // where the signal handler finds the name, or -1
    std::string path_;
};

#endif
