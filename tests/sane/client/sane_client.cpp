// A SANE frontend in a few lines that loads the backend straight from its file, so that
// it is built with the backend's sanitizers and its leak check covers every scan path:
//   sane_client BACKEND_FILE cycles N      open, scan a page, close, N times
//   sane_client BACKEND_FILE status NAME   a read failing with status NAME, then a good page
//   sane_client BACKEND_FILE cancel        cancel mid-page, then a whole page
//   sane_client BACKEND_FILE cancel-during-start   sane_cancel from a thread while scanning
//   sane_client BACKEND_FILE non-blocking  a page read in non-blocking mode via select
// Exit 0 when every step did what SANE says it should; a message on stderr otherwise.
#include <dlfcn.h>
#include <sane/sane.h>
#include <sys/select.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Backend {
    SANE_Status (*init)(SANE_Int*, SANE_Auth_Callback);
    void (*exit)();
    SANE_Status (*open)(SANE_String_Const, SANE_Handle*);
    void (*close)(SANE_Handle);
    const SANE_Option_Descriptor* (*descriptor)(SANE_Handle, SANE_Int);
    SANE_Status (*control)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*);
    SANE_Status (*parameters)(SANE_Handle, SANE_Parameters*);
    SANE_Status (*start)(SANE_Handle);
    SANE_Status (*read)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*);
    void (*cancel)(SANE_Handle);
    SANE_Status (*setIoMode)(SANE_Handle, SANE_Bool);
    SANE_Status (*selectFd)(SANE_Handle, SANE_Int*);
};

int failures = 0;

void Fail(const std::string& what) {
    std::fprintf(stderr, "sane_client: %s\n", what.c_str());
    ++failures;
}

template <typename Function> void Bind(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function)
        Fail(std::string("no ") + name);
}

SANE_Int OptionIndex(const Backend& backend, SANE_Handle handle, const char* name) {
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor* option = backend.descriptor(handle, i);
        if (!option)
            return -1;
        if (option->name && std::strcmp(option->name, name) == 0)
            return i;
    }
}

void SetString(const Backend& backend, SANE_Handle handle, const char* name, const char* value) {
    std::vector<char> text(value, value + std::strlen(value) + 1);
    if (backend.control(handle, OptionIndex(backend, handle, name), SANE_ACTION_SET_VALUE,
                        text.data(), nullptr) != SANE_STATUS_GOOD)
        Fail(std::string("cannot set ") + name + " to " + value);
}

void SetWord(const Backend& backend, SANE_Handle handle, const char* name, SANE_Word value) {
    if (backend.control(handle, OptionIndex(backend, handle, name), SANE_ACTION_SET_VALUE, &value,
                        nullptr) != SANE_STATUS_GOOD)
        Fail(std::string("cannot set ") + name);
}

SANE_Handle OpenSmallColourPage(const Backend& backend) {
    SANE_Handle handle = nullptr;
    if (backend.open("test:0", &handle) != SANE_STATUS_GOOD) {
        Fail("cannot open test:0");
        return nullptr;
    }
    SetString(backend, handle, "mode", "Color");
    SetString(backend, handle, "test-picture", "Color pattern");
    SetWord(backend, handle, "resolution", SANE_FIX(100));
    SetWord(backend, handle, "br-x", SANE_FIX(8));
    SetWord(backend, handle, "br-y", SANE_FIX(6));
    return handle;
}

// Reads to the end of the page; the bytes read, or -1 after a status other than EOF.
long ReadPage(const Backend& backend, SANE_Handle handle, SANE_Status& status) {
    SANE_Byte buffer[1000];
    long total = 0;
    SANE_Int length = 0;
    while ((status = backend.read(handle, buffer, sizeof buffer, &length)) == SANE_STATUS_GOOD)
        total += length;
    return status == SANE_STATUS_EOF ? total : -1;
}

bool SameFrame(const SANE_Parameters& a, const SANE_Parameters& b) {
    return a.format == b.format && a.last_frame == b.last_frame &&
           a.bytes_per_line == b.bytes_per_line && a.pixels_per_line == b.pixels_per_line &&
           a.lines == b.lines && a.depth == b.depth;
}

// A whole page, of the size the parameters announced before and after sane_start.
void ScanWholePage(const Backend& backend, SANE_Handle handle, const std::string& step) {
    SANE_Parameters before, parameters;
    backend.parameters(handle, &before);
    SANE_Status status = backend.start(handle);
    if (status != SANE_STATUS_GOOD) {
        Fail(step + ": sane_start: " + std::to_string(status));
        return;
    }
    backend.parameters(handle, &parameters);
    if (!SameFrame(before, parameters))
        Fail(step + ": the frame announced before the scan is not the one scanned");
    long bytes = ReadPage(backend, handle, status);
    if (bytes != long(parameters.bytes_per_line) * parameters.lines || bytes <= 0)
        Fail(step + ": read " + std::to_string(bytes) + " bytes of " +
             std::to_string(long(parameters.bytes_per_line) * parameters.lines));
    backend.cancel(handle);
}

void Cycles(const Backend& backend, int count) {
    for (int i = 0; i < count && failures == 0; ++i) {
        SANE_Handle handle = OpenSmallColourPage(backend);
        if (!handle)
            return;
        ScanWholePage(backend, handle, "cycle " + std::to_string(i + 1));
        backend.close(handle);
    }
}

// The device's sane_read fails with `name`; that status reaches the frontend, and a page
// scans whole after it.
void Status(const Backend& backend, const std::string& name) {
    const struct {
        const char* name;
        SANE_Status status;
    } statuses[] = {{"SANE_STATUS_UNSUPPORTED", SANE_STATUS_UNSUPPORTED},
                    {"SANE_STATUS_CANCELLED", SANE_STATUS_CANCELLED},
                    {"SANE_STATUS_DEVICE_BUSY", SANE_STATUS_DEVICE_BUSY},
                    {"SANE_STATUS_INVAL", SANE_STATUS_INVAL},
                    {"SANE_STATUS_JAMMED", SANE_STATUS_JAMMED},
                    {"SANE_STATUS_NO_DOCS", SANE_STATUS_NO_DOCS},
                    {"SANE_STATUS_COVER_OPEN", SANE_STATUS_COVER_OPEN},
                    {"SANE_STATUS_IO_ERROR", SANE_STATUS_IO_ERROR},
                    {"SANE_STATUS_NO_MEM", SANE_STATUS_NO_MEM},
                    {"SANE_STATUS_ACCESS_DENIED", SANE_STATUS_ACCESS_DENIED}};
    auto found = std::find_if(std::begin(statuses), std::end(statuses),
                              [&](const auto& entry) { return name == entry.name; });
    if (found == std::end(statuses)) {
        Fail("unknown status " + name);
        return;
    }
    SANE_Handle handle = OpenSmallColourPage(backend);
    if (!handle)
        return;
    SetString(backend, handle, "read-return-value", found->name);
    SANE_Status status = backend.start(handle);
    SANE_Byte byte;
    SANE_Int length = 0;
    if (status == SANE_STATUS_GOOD)
        status = backend.read(handle, &byte, 1, &length);
    if (status != found->status)
        Fail(name + " reached the frontend as " + std::to_string(status));
    backend.cancel(handle);
    SetString(backend, handle, "read-return-value", "Default");
    ScanWholePage(backend, handle, "after " + name);
    backend.close(handle);
}

void CancelMidPage(const Backend& backend) {
    SANE_Handle handle = OpenSmallColourPage(backend);
    if (!handle)
        return;
    // Cancelled before reading, after part of the page, then scanned whole.
    for (int partial : {0, 100}) {
        if (backend.start(handle) != SANE_STATUS_GOOD) {
            Fail("sane_start before cancelling");
            break;
        }
        SANE_Byte buffer[100];
        SANE_Int length = 0;
        if (partial && backend.read(handle, buffer, partial, &length) != SANE_STATUS_GOOD)
            Fail("reading part of the page");
        backend.cancel(handle);
        if (backend.read(handle, buffer, sizeof buffer, &length) != SANE_STATUS_CANCELLED)
            Fail("a read after sane_cancel did not answer SANE_STATUS_CANCELLED");
    }
    ScanWholePage(backend, handle, "after cancelling");
    backend.close(handle);
}

// sane_cancel from another thread while sane_start is still scanning, as a frontend's
// cancel button or a signal handler calls it.
void CancelDuringStart(const Backend& backend) {
    SANE_Handle handle = OpenSmallColourPage(backend);
    if (!handle)
        return;
    // A page that takes a while: the test backend waits after each buffer it sends.
    SANE_Bool yes = SANE_TRUE;
    backend.control(handle, OptionIndex(backend, handle, "read-delay"), SANE_ACTION_SET_VALUE, &yes,
                    nullptr);
    SetWord(backend, handle, "read-delay-duration", 20000);
    SetString(backend, handle, "mode", "Gray");
    SetWord(backend, handle, "br-x", SANE_FIX(60));
    SetWord(backend, handle, "br-y", SANE_FIX(60));
    SetWord(backend, handle, "resolution", SANE_FIX(300));
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        backend.cancel(handle);
    });
    SANE_Status status = backend.start(handle);
    canceller.join();
    if (status != SANE_STATUS_CANCELLED)
        Fail("sane_start cancelled from another thread gave " + std::to_string(status));
    SANE_Byte byte;
    SANE_Int length = 0;
    if (backend.read(handle, &byte, 1, &length) != SANE_STATUS_CANCELLED)
        Fail("a read after the cancelled start did not answer SANE_STATUS_CANCELLED");
    backend.cancel(handle);
    backend.close(handle);
    // The test backend's options are not to be trusted after a cancel from another thread;
    // the device opens again and scans.
    handle = OpenSmallColourPage(backend);
    if (!handle)
        return;
    ScanWholePage(backend, handle, "after cancelling sane_start");
    backend.close(handle);
}

void NonBlocking(const Backend& backend) {
    SANE_Handle handle = OpenSmallColourPage(backend);
    if (!handle)
        return;
    SANE_Int fd = -1;
    if (backend.setIoMode(handle, SANE_TRUE) != SANE_STATUS_INVAL)
        Fail("sane_set_io_mode before sane_start was accepted");
    if (backend.start(handle) != SANE_STATUS_GOOD ||
        backend.setIoMode(handle, SANE_TRUE) != SANE_STATUS_GOOD ||
        backend.selectFd(handle, &fd) != SANE_STATUS_GOOD || fd < 0) {
        Fail("no non-blocking reads with a select descriptor");
    } else {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        timeval timeout = {5, 0};
        if (select(fd + 1, &readable, nullptr, nullptr, &timeout) != 1)
            Fail("the select descriptor is not readable with data to read");
        SANE_Status status;
        if (ReadPage(backend, handle, status) <= 0)
            Fail("a non-blocking page read failed");
    }
    backend.cancel(handle);
    backend.close(handle);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: sane_client BACKEND_FILE cycles N|status "
                             "NAME|cancel|cancel-during-start|non-blocking\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "sane_client: %s\n", dlerror());
        return 1;
    }
    Backend backend;
    Bind(library, "sane_imagenh_init", backend.init);
    Bind(library, "sane_imagenh_exit", backend.exit);
    Bind(library, "sane_imagenh_open", backend.open);
    Bind(library, "sane_imagenh_close", backend.close);
    Bind(library, "sane_imagenh_get_option_descriptor", backend.descriptor);
    Bind(library, "sane_imagenh_control_option", backend.control);
    Bind(library, "sane_imagenh_get_parameters", backend.parameters);
    Bind(library, "sane_imagenh_start", backend.start);
    Bind(library, "sane_imagenh_read", backend.read);
    Bind(library, "sane_imagenh_cancel", backend.cancel);
    Bind(library, "sane_imagenh_set_io_mode", backend.setIoMode);
    Bind(library, "sane_imagenh_get_select_fd", backend.selectFd);
    SANE_Int version = 0;
    if (failures == 0 && backend.init(&version, nullptr) == SANE_STATUS_GOOD) {
        const std::string command = argv[2];
        if (command == "cycles" && argc > 3)
            Cycles(backend, std::atoi(argv[3]));
        else if (command == "status" && argc > 3)
            Status(backend, argv[3]);
        else if (command == "cancel")
            CancelMidPage(backend);
        else if (command == "cancel-during-start")
            CancelDuringStart(backend);
        else if (command == "non-blocking")
            NonBlocking(backend);
        else
            Fail("unknown command " + command);
        backend.exit();
    }
    // The backend stays loaded, so that a leak report at exit can name its frames.
    return failures == 0 ? 0 : 1;
}
