// The .reg parser on arbitrary text. A file it accepts, written back by the writer,
// parses again to the same edits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "regfile/reg_file.h"

namespace {

bool SameValues(const RegValueEdit& a, const RegValueEdit& b) {
    return a.name == b.name && a.remove == b.remove &&
           (a.remove || (a.type == b.type && a.data == b.data));
}

bool SameEdits(const RegFile& a, const RegFile& b) {
    if (a.keys.size() != b.keys.size())
        return false;
    for (size_t k = 0; k < a.keys.size(); ++k) {
        const RegKeyEdit& x = a.keys[k];
        const RegKeyEdit& y = b.keys[k];
        if (x.path != y.path || x.remove != y.remove || x.values.size() != y.values.size())
            return false;
        for (size_t v = 0; v < x.values.size(); ++v) {
            if (!SameValues(x.values[v], y.values[v]))
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegFile file;
    RegParseError error;
    if (!ParseRegFile(std::string(reinterpret_cast<const char*>(data), size), file, error)) {
        if (error.message.empty())
            std::abort(); // a refusal always says why
        return 0;
    }
    RegFile reread;
    if (!ParseRegFile(WriteRegFile(file), reread, error) || !SameEdits(file, reread))
        std::abort();
    return 0;
}
