set(QV_LAYERS "low:low" "high:high")
set(QV_INCLUDE_ROOTS .)
