# SCAN over a labelled set of takes: MIDI written by make_takes.py, rendered with fluidsynth and the
# General MIDI sound font (scripts/deps.sh installs both) into the build tree once per version of
# the script, then analysed whole. One test; it prints the table of what SCAN heard.
add_executable(vh_scan_set ${CMAKE_CURRENT_LIST_DIR}/ScanSetTest.cpp)
vh_link_product(vh_scan_set VarnholdTest)
vh_warnings(vh_scan_set)
add_test(NAME ScanHearsTheLabelledSet
         COMMAND vh_scan_set ${CMAKE_CURRENT_LIST_DIR}/make_takes.py ${CMAKE_BINARY_DIR}/scanset)
set_tests_properties(ScanHearsTheLabelledSet PROPERTIES TIMEOUT 600 LABELS scanset)
