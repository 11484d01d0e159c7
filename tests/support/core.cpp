#include "core.h"

namespace oxatest {

void ForgetDriver() {
    Global_OxaDeviceFileDescriptor = -1;
    _OxaClearOsTables();
}

void ForgetCore() {
    _OxaClearAdapterTable();
    ForgetDriver();
}

OXA_STATUS ReconnectCore() {
    ForgetCore();
    return OxaConnectToDriver();
}

void ReleaseAdapters() {
    for (OXA_ADAPTER_HANDLE& adapter : Global_OxaAdapters) {
        if (adapter != NULL) {
            OxaReleaseAdapter(adapter);
        }
    }
}

}  // namespace oxatest
