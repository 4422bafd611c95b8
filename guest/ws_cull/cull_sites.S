/* The cull tests of ws_cull, one leaf function each, with a global label
 * at every instruction that game.toml names as a widescreen site. The label
 * says what the site is: ws_site__<game.toml list>__<name>, or
 * ws_site__keep<result>__<name> for a keep site and
 * ws_site__signed_x_bound__<name> for a signed screen-edge bound
 * (../ws_game_toml.py writes game.toml from these labels and the words at
 * their addresses). */
    .set noreorder
    .set noat
    .text

#define SITE(kind, name) .globl ws_site__##kind##__##name; ws_site__##kind##__##name:
#define FUNC(name) .globl name; .type name, @function; .ent name; name:
#define END(name) .end name; .size name, . - name

/* int ws_slti(int x): x < 320 */
FUNC(ws_slti)
SITE(slti_sites, a)
    slti  $v0, $a0, 320
    jr    $ra
    nop
END(ws_slti)

/* int ws_slti_lower(int x): x < 0 */
FUNC(ws_slti_lower)
SITE(slti_lower_sites, a)
    slti  $v0, $a0, 0
    jr    $ra
    nop
END(ws_slti_lower)

/* int ws_range(unsigned x): x < 320 */
FUNC(ws_range)
SITE(range_sites, a)
    sltiu $v0, $a0, 320
    jr    $ra
    nop
END(ws_range)

/* int ws_vxrange(int x): x < 320 (unsigned) */
FUNC(ws_vxrange)
SITE(vxrange_sites, a)
    sltiu $v0, $a0, 320
    jr    $ra
    nop
END(ws_vxrange)

/* int ws_depth(int z): z < 300 */
FUNC(ws_depth)
SITE(depth_sites, a)
    slti  $v0, $a0, 300
    jr    $ra
    nop
END(ws_depth)

/* int ws_bias(int x): x + 10 */
FUNC(ws_bias)
SITE(bias_sites, a)
    addiu $v0, $a0, 10
    jr    $ra
    nop
END(ws_bias)

/* int ws_bias_lower(int x): x - 10 */
FUNC(ws_bias_lower)
SITE(bias_lower_sites, a)
    addiu $v0, $a0, -10
    jr    $ra
    nop
END(ws_bias_lower)

/* int ws_left_edge(void): -160 */
FUNC(ws_left_edge)
SITE(signed_x_bound, addiu)
    addiu $v0, $zero, -160
    jr    $ra
    nop
END(ws_left_edge)

/* int ws_right_edge(void): 160 */
FUNC(ws_right_edge)
SITE(signed_x_bound, ori)
    ori   $v0, $zero, 160
    jr    $ra
    nop
END(ws_right_edge)

/* int ws_player_bound(void): 320 << 16 */
FUNC(ws_player_bound)
SITE(signed_x_bound, lui)
    lui   $v0, 320
    jr    $ra
    nop
END(ws_player_bound)

/* int ws_keep_slt(int a, int b): a < b, kept at 1 */
FUNC(ws_keep_slt)
SITE(keep1, slt)
    slt   $v0, $a0, $a1
    jr    $ra
    nop
END(ws_keep_slt)

/* int ws_keep_sltiu(unsigned x): x < 16, kept at 0 */
FUNC(ws_keep_sltiu)
SITE(keep0, sltiu)
    sltiu $v0, $a0, 16
    jr    $ra
    nop
END(ws_keep_sltiu)

/* int ws_negsub(int x): -x */
FUNC(ws_negsub)
SITE(negsub_sites, a)
    subu  $v0, $zero, $a0
    jr    $ra
    nop
END(ws_negsub)

/* int ws_bltz(int x): 1 when the BLTZ is taken */
FUNC(ws_bltz)
SITE(bltz_sites, a)
    bltz  $a0, 1f
    addiu $v0, $zero, 0
    jr    $ra
    nop
1:  jr    $ra
    addiu $v0, $zero, 1
END(ws_bltz)

/* int ws_bgez(int x): 1 when the BGEZ is taken */
FUNC(ws_bgez)
SITE(bgez_sites, a)
    bgez  $a0, 1f
    addiu $v0, $zero, 0
    jr    $ra
    nop
1:  jr    $ra
    addiu $v0, $zero, 1
END(ws_bgez)

/* int ws_keep_bne(int a, int b): 1 when the BNE is taken */
FUNC(ws_keep_bne)
SITE(branch_keep_sites, a)
    bne   $a0, $a1, 1f
    addiu $v0, $zero, 0
    jr    $ra
    nop
1:  jr    $ra
    addiu $v0, $zero, 1
END(ws_keep_bne)

/* int ws_clip_edge(const int *p): *p */
FUNC(ws_clip_edge)
SITE(clip_edge_x_load_sites, lw)
    lw    $v0, 0($a0)
    jr    $ra
    nop
END(ws_clip_edge)

/* int ws_clip_edge_half(const short *p): *p */
FUNC(ws_clip_edge_half)
SITE(clip_edge_x_load_sites, lh)
    lh    $v0, 0($a0)
    jr    $ra
    nop
END(ws_clip_edge_half)

/* int ws_plane_nx(const int *p): *p */
FUNC(ws_plane_nx)
SITE(plane_nx_sites, a)
    lw    $v0, 0($a0)
    jr    $ra
    nop
END(ws_plane_nx)

/* int ws_xclip(const int *p): *p */
FUNC(ws_xclip)
SITE(xclip_load_sites, a)
    lw    $v0, 0($a0)
    jr    $ra
    nop
END(ws_xclip)
