# Read by ctest after the discovered tests: the tests that hold gigabytes run with no other test beside them.
# Under ThreadSanitizer's shadow memory one of them takes most of a machine's memory, and beside the other
# tests the kernel would kill it.
set_tests_properties(ActionCheck.AnAnimationOfMoreFramesThanLayersLoadsWhatFitsAndSaysSo PROPERTIES RUN_SERIAL TRUE)
