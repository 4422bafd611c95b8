/* What serial port 0 uses of other modules besides the interrupt controller
 * and the core's hooks (core/psx_neighbours.h): the debug server's
 * recording hooks of the port. Each module implements its part (a stand-in
 * until it exists). All C linkage; emulation thread only. */
#ifndef PSX_DEVICES_SIO_NEIGHBOURS_H
#define PSX_DEVICES_SIO_NEIGHBOURS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Every register write, as the bus delivered it. */
void debug_server_log_sio_write(uint32_t address, uint32_t value, int width);
/* A JOY_DATA read while a card sends sector data, its checksum or its end
 * byte: watches for the guest's first store of that byte. */
void card_data_writes_arm(uint8_t byte, int32_t state, int32_t data_idx, int32_t slot);

#ifdef __cplusplus
}
#endif

#endif
