# Sourced by the benchmark scripts, with $bin the build folder: compiles the
# two yardsticks every batch figure is measured against, copyfloor (read whole,
# write whole) and convfloor, from MIVO_YARDSTICKS (../shared/bench by
# default) into $bin/bench.
yardsticks="${MIVO_YARDSTICKS:-../shared/bench}"
for floor in copyfloor convfloor; do
  cc -O2 -o "$bin/bench/$floor" "$yardsticks/$floor.c"
done
