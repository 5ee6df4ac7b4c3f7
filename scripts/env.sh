# Shared build settings of the two commands (sourced).
VH_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VH_BUILD="${VH_BUILD:-$VH_ROOT/build}"
VH_JOBS="${VH_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="$VH_ROOT" CCACHE_NOHASHDIR=true CCACHE_SLOPPINESS=time_macros
configure() {
  cmake -S "$VH_ROOT" -B "$VH_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
}

# Time spent since the previous phase (or since the script started), for the build log: wall-clock
# seconds and the CPU seconds of every process the script has waited for. On a loaded or shared
# machine the CPU figure is the steadier measure of what a phase costs. Linux only (/proc); elsewhere
# it prints nothing.
vh_phase_wall=$SECONDS
vh_phase_cpu=0
phase_done() {
  local name="$1" stat ticks hz cpu
  read -r stat < "/proc/$$/stat" 2>/dev/null || return 0
  stat=${stat##*) }
  read -r -a ticks <<< "$stat"
  hz=$(getconf CLK_TCK 2>/dev/null || echo 100)
  cpu=$(( (ticks[13] + ticks[14]) / hz ))   # cutime + cstime: children waited for
  echo "== $name: $((SECONDS - vh_phase_wall)) s wall, $((cpu - vh_phase_cpu)) s CPU"
  vh_phase_wall=$SECONDS
  vh_phase_cpu=$cpu
}
