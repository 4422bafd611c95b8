// A code provider that records its requests: busy and the answer to a
// request are set by the test. It takes the place of the background
// compiler's (code_provider_active is defined by the test).
#pragma once

struct ProviderDouble {
    int busy = 0;
    int accept = 1;
    int requests = 0;
};

extern ProviderDouble g_provider;
