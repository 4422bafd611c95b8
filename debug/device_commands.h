/* Command handlers of the debug server's device families, for the command
 * table (debug/debug_commands.cpp): the serial port, pad and memory cards
 * (debug/sio_commands.cpp, debug/card_commands.cpp and the two rings of
 * debug/sio_ctrl_rings.cpp); interrupts, root counters and video timing
 * (debug/irq_commands.cpp) and the DMA controller (debug/dma_commands.cpp);
 * the CD-ROM drive (debug/cdrom_commands.cpp) and its disc roster, tray,
 * warm routes and load switches (debug/disc_commands.cpp). Each takes the
 * request's id and line. C linkage. */
#ifndef PSX_DEBUG_DEVICE_COMMANDS_H
#define PSX_DEBUG_DEVICE_COMMANDS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Gives every handler one shape, an int and a C string in and nothing out, so that a single
   function-pointer type fits them all and a table can hold them side by side. With no return
   value, a handler cannot report failure to its caller through the call itself. C linkage leaves
   the names unmangled: each must be unique in the whole program, and the linker does not compare
   parameter types. A definition that drifts from its declaration is caught only by the compiler,
   and only where the defining source includes this header. */
void cmd_sio_state(int id, const char *request);
void cmd_mc_status(int id, const char *request);
void cmd_card_buffer_dump(int id, const char *request);
void cmd_sio_arm_audit(int id, const char *request);
void cmd_sio_burst_stats(int id, const char *request);
void cmd_chain_trace(int id, const char *request);
void cmd_sio_trace(int id, const char *request);
void cmd_sio_trace_window(int id, const char *request);
void cmd_sio_pc_trace(int id, const char *request);
void cmd_sio_pc_window(int id, const char *request);
void cmd_sio_ctrl_reg_trace(int id, const char *request);
void cmd_sio_ctrl_reg_window(int id, const char *request);
void cmd_sio_ctrl_reg_clear(int id, const char *request);
void cmd_card_trace_dump(int id, const char *request);
void cmd_card_txn_dump(int id, const char *request);
void cmd_card_read_summary(int id, const char *request);
void cmd_card_read_summary_reset(int id, const char *request);
void cmd_card_data_writes(int id, const char *request);
void cmd_card_data_writes_reset(int id, const char *request);
void cmd_sio_irq_dump(int id, const char *request);
void cmd_sio_irq_window(int id, const char *request);
void cmd_card_handoff(int id, const char *request);
void cmd_pad_status(int id, const char *request);
void cmd_card_mgr_trace(int id, const char *request);
void cmd_card_mgr_clear(int id, const char *request);

/* The line arrives as a pointer to const, here as in the other groups, so a handler parses it in
   place and must copy it before cutting it up or changing it. */
void cmd_irq_state(int id, const char *request);
void cmd_vblank_rate(int id, const char *request);
void cmd_cycles_to_next_event(int id, const char *request);
void cmd_timers_state(int id, const char *request);
void cmd_dma_state(int id, const char *request);
void cmd_dma_trace_dump(int id, const char *request);
void cmd_dma_trace_clear(int id, const char *request);
void cmd_dma_cdrom_history(int id, const char *request);
void cmd_imask_trace(int id, const char *request);
void cmd_irqctx_ring(int id, const char *request);

/* A new handler needs a declaration with these same two parameters, a definition with C linkage
   and a row in the command table. A declaration without a definition compiles, and the link fails
   only once something, such as a table row, uses the name. */
void cmd_cdrom_state(int id, const char *request);
void cmd_cdrom_sector_dump(int id, const char *request);
void cmd_cdrom_sector_history(int id, const char *request);
void cmd_cdrom_sector_history_clear(int id, const char *request);
void cmd_cdrom_command_history(int id, const char *request);
void cmd_cdrom_command_history_clear(int id, const char *request);
void cmd_cdrom_trace_dump(int id, const char *request);
void cmd_cdrom_trace_clear(int id, const char *request);
void cmd_cdrom_timing_dump(int id, const char *request);
void cmd_cdrom_timing(int id, const char *request);
void cmd_cdrom_bursts(int id, const char *request);
void cmd_cdrom_instant_rate(int id, const char *request);
void cmd_cd_read_log(int id, const char *request);
void cmd_cd_overwrite(int id, const char *request);
void cmd_disc_select(int id, const char *request);
void cmd_cd_reinsert(int id, const char *request);
void cmd_warm_cd_route(int id, const char *request);
void cmd_turbo_loads(int id, const char *request);
void cmd_turbo_audio_sink(int id, const char *request);

#ifdef __cplusplus
}
#endif

#endif
