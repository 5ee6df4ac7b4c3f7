# Shared build settings of the two commands (sourced).
VH_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VH_BUILD="${VH_BUILD:-$VH_ROOT/build}"
VH_JOBS="${VH_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="$VH_ROOT" CCACHE_NOHASHDIR=true CCACHE_SLOPPINESS=time_macros
configure() {
  cmake -S "$VH_ROOT" -B "$VH_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
}
