#include "jpeg_support.h"

namespace {

void OnJpegError(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Level -1 is a warning, which is taken as an error; other levels are traces.
void OnJpegMessage(j_common_ptr info, int level) {
    if (level < 0)
        OnJpegError(info);
}

} // namespace

jpeg_error_mgr* UseJpegErrors(JpegErrors& errors) {
    jpeg_error_mgr* manager = jpeg_std_error(&errors.manager);
    manager->error_exit = OnJpegError;
    manager->emit_message = OnJpegMessage;
    errors.message[0] = '\0';
    return manager;
}
