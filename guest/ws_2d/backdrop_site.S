/* The game's store of a backdrop x, a leaf function with a global label at
 * the SH that game.toml lists as a [widescreen.backdrop] x site
 * (../ws_game_toml.py writes game.toml from the label). */
    .set noreorder
    .text

/* void ws_store_backdrop_x(short *dst, int x): *dst = x */
    .globl ws_store_backdrop_x
    .type ws_store_backdrop_x, @function
    .ent ws_store_backdrop_x
ws_store_backdrop_x:
    .globl ws_site__backdrop_x_sites__store
ws_site__backdrop_x_sites__store:
    sh    $a1, 0($a0)
    jr    $ra
    nop
    .end ws_store_backdrop_x
    .size ws_store_backdrop_x, . - ws_store_backdrop_x
