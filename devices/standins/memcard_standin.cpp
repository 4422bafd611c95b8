// Stand-in for the memory cards until they exist: no card answers. Every
// byte the card protocol gets is answered as by an empty slot (0xFF, no
// acknowledge) and the protocol goes back to idle.
#include "devices/sio_card.h"

extern "C" {

int mc_process_byte(uint8_t, uint8_t *reply) {
    g_mc.state = 0;
    *reply = 0xFF;
    return 0;
}

int memcard_is_present(int) { return 0; }

}
