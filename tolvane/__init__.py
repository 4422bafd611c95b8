"""Tolvane's MIPS R3000A to C code generator.

Modules: mips (decoding tables), image (guest memory images), discovery
(functions, blocks and leaders), emitter (C bodies), tables (dispatch units,
image records, registry), disc (ISO9660 and SYSTEM.CNF), config (game.toml
and BIOS profiles), progress (JSON-lines progress), check_tables (the unit
checker), generate and rebuild (the subcommands), cli (command line)."""
