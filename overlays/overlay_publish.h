/* The loader's side of shard publication: the canonical cache root that
 * published paths must lie inside. */
#ifndef PSX_OVERLAYS_OVERLAY_PUBLISH_H
#define PSX_OVERLAYS_OVERLAY_PUBLISH_H

#ifdef __cplusplus
extern "C" {
#endif

/* The canonical root is worked out again at the next publication. */
void overlay_publish_forget_root(void);

#ifdef __cplusplus
}
#endif

#endif
