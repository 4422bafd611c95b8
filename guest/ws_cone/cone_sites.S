/* The angular tests of ws_cone, one leaf function each, with a global label
 * at every instruction that game.toml names as a widescreen site:
 * ws_site__angle__<name> for an angle constant and
 * ws_site__cone<threshold>__<name> for an aspect-cone compare with its
 * cosine threshold (../ws_game_toml.py writes game.toml from these labels
 * and the words at their addresses). ws_auto_cull has no label: only the
 * interpreter's automatic detection finds its width compare. */
    .set noreorder
    .set noat
    .text

#define SITE(kind, name) .globl ws_site__##kind##__##name; ws_site__##kind##__##name:
#define FUNC(name) .globl name; .type name, @function; .ent name; name:
#define END(name) .end name; .size name, . - name

/* int ws_view_angle(void): the view's half-angle, 512 (45 degrees in Q12) */
FUNC(ws_view_angle)
SITE(angle, a)
    addiu $v0, $zero, 512
    jr    $ra
    nop
END(ws_view_angle)

/* int ws_cone_cull(const struct cone_probe *p): p->cos < p->threshold, 1
 * culls the object; the object's address in t2, its x, z and y in t3, t4
 * and t5 (the aspect cone's registers). */
FUNC(ws_cone_cull)
    lw    $t0, 0($a0)
    lw    $t1, 4($a0)
    lw    $t2, 8($a0)
    lh    $t3, 12($a0)
    lh    $t4, 14($a0)
    lh    $t5, 16($a0)
SITE(cone724, a)
    slt   $v0, $t0, $t1
    jr    $ra
    nop
END(ws_cone_cull)

/* int ws_auto_cull(int x, int y): 1 when (x, y) lies on the 320x224 screen */
FUNC(ws_auto_cull)
    slti  $v0, $a0, 320
    slti  $v1, $a1, 224
    jr    $ra
    and   $v0, $v0, $v1
END(ws_auto_cull)
