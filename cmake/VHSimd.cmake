# vh_simd: the one SIMD library every vector kernel is written with (Highway: SSE2 to AVX-512 on
# x86-64 and NEON on arm64 from one source, chosen at run time, with its vector math in
# hwy/contrib/math, which is header-only). Debian: libhwy-dev; macOS: Homebrew's highway.
#
# -ffp-contract=off: kernels promise results bit for bit equal to their plain scalar forms, so no
# multiply and add may be fused behind their back (AVX2 and arm64 have fused multiply-adds; GCC
# fuses by default outside ISO mode). Where a kernel wants fusion it asks for MulAdd explicitly.
if(TARGET vh_simd)
    return()
endif()

find_path(VH_HWY_INCLUDE_DIR hwy/highway.h)
find_library(VH_HWY_LIBRARY NAMES hwy)
if(NOT VH_HWY_INCLUDE_DIR OR NOT VH_HWY_LIBRARY)
    message(FATAL_ERROR "Highway not found: install libhwy-dev (scripts/deps.sh) or Homebrew's highway")
endif()

add_library(vh_simd INTERFACE)
target_include_directories(vh_simd SYSTEM INTERFACE ${VH_HWY_INCLUDE_DIR})
target_link_libraries(vh_simd INTERFACE ${VH_HWY_LIBRARY})
target_compile_options(vh_simd INTERFACE -ffp-contract=off)
# arm64: NEON only. The scalable SVE targets need kernels written without vector arrays or members,
# and Apple's arm64 processors, where most hosts run, have no SVE.
target_compile_definitions(vh_simd INTERFACE "HWY_DISABLED_TARGETS=(HWY_SVE|HWY_SVE2|HWY_SVE_256|HWY_SVE2_128)")
