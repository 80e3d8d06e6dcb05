// Keeps the object library non-empty while its folder has no other sources.
typedef int bundle_anchor_unused;
