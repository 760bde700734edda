set(QV_LINKS_low "high;Other::Library")
set(QV_LINKS_high "low")
