// The network settings file's reader over any bytes: every field it fills
// stays terminated within its capacity.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "launcher/launcher_model.h"
#include "launcher/launcher_netplay_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
    // The model is allocated once and zeroed for each input, so no result depends on the input
    // before. Fields the input does not set are empty strings and pass the checks.
    std::memset(model.get(), 0, sizeof(LauncherModel));
    np_network_settings_apply(model.get(), reinterpret_cast<const char *>(data), size);
    if (!std::memchr(model->np_lobby_address, 0, sizeof model->np_lobby_address) ||
        !std::memchr(model->np_host_address, 0, sizeof model->np_host_address) ||
        !std::memchr(model->np_preferred_ip, 0, sizeof model->np_preferred_ip) ||
        !std::memchr(model->np_port, 0, sizeof model->np_port))
        __builtin_trap();
    // The reader has to leave both addresses equal for any input. The comparison comes after the
    // terminator checks, since strcmp needs both strings to end.
    if (std::strcmp(model->np_host_address, model->np_preferred_ip) != 0) __builtin_trap();
    return 0;
}
