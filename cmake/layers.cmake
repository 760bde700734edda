# The libraries from the bottom up: each may link and include only those listed before it.
# `check_layers.cmake` (the test `layering`) holds the tree to this list.
#
# Each entry is "<target>:<source folder>[,<source folder>...]", folders relative to the top
# of the tree. A file belongs to the entry with the longest folder that contains it; files
# outside every folder (tests, benchmarks, fuzz targets, tools) may include anything.
set(QV_LAYERS
  "fndsa:fndsa"
  "qv_base:base/src"
  "qv_keyimage:keyimage/src"
  "qv_core:core/src"
  "qv_app:app/src/wallet_app,app/src/platform"
  "qv_shell:app/src/shell"
  "qv_main:app/src/main"
)

# Where quoted includes are looked up after the including file's own folder.
set(QV_INCLUDE_ROOTS fndsa/include base/src core/src keyimage/src app/src)
