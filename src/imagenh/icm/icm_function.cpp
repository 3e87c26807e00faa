// Construction, initialisation from the device's settings, the model signature,
// and release.
#include "icm/icm_function.h"

#include <new>

namespace {

constexpr const char* kProductIdSetting = "ProductId";
constexpr const char* kModelSetting = "Tintwell";

} // namespace

CS_ICMFunction::CS_ICMFunction() : DeviceName(), ProductId(), Transform(nullptr) {}

CS_ICMFunction::~CS_ICMFunction() {
    if (Transform)
        DeleteColorTransform(Transform);
}

LONG CS_ICMFunction::Initialize(const char* deviceKey, const char* deviceName) {
    if (Settings.LoadMachineSettings(deviceKey) < 0)
        return COLORMATCH_FAILED;
    // A missing "ProductId" is added to the store as "empty", and then read as such.
    if (CSettingValue* productId = Settings.FindOrAdd(kProductIdSetting)) {
        if (const BYTE* text = productId->GetData())
            lstrcpynA(ProductId, reinterpret_cast<const char*>(text), sizeof ProductId);
    }
    if (deviceName)
        lstrcpynA(DeviceName, deviceName, sizeof DeviceName);
    for (INT length = lstrlenA(ProductId); length > 0 && ProductId[length - 1] == ' '; --length)
        ProductId[length - 1] = '\0';
    return COLORMATCH_OK;
}

// The setting's first four bytes, reversed; bytes past the end of its data count as zero.
LONG CS_ICMFunction::GetModelSignature(const char*, DWORD* signature) {
    if (!signature)
        return COLORMATCH_OK;
    *signature = COLORMATCH_DEFAULT_MODEL;
    const BYTE* data = Settings.GetData(kModelSetting);
    if (!data)
        return COLORMATCH_OK;
    LONG size = Settings.GetSize(kModelSetting);
    BYTE model[4] = {0, 0, 0, 0};
    for (LONG i = 0; i < size && i < 4; ++i)
        model[i] = data[i];
    BYTE* out = reinterpret_cast<BYTE*>(signature);
    for (int i = 0; i < 4; ++i)
        out[i] = model[3 - i];
    return COLORMATCH_OK;
}

extern "C" LONG CreateICMObj(CICMFunction** object) {
    *object = new (std::nothrow) CS_ICMFunction();
    return 1;
}
